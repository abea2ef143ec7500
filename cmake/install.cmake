# Install as Debian's tools are installed: the programs in bin, a manual
# page each in section 1, the examples and the README under share/doc.
set(QXFAX_DOC_DIR ${CMAKE_INSTALL_DOCDIR})

install(TARGETS faxcmd demokit qxfax-config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QXFAX_EMULATOR)
  install(TARGETS faxboard faxrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Every page in man/ is one program's; a new program's page joins by being there.
# Pages install compressed, as Debian keeps them (gzip -9n: no name or time
# in the header, so a rebuild gives the same bytes); man reads them as they are.
qxfax_require_program(QXFAX_GZIP gzip gzip)
file(GLOB QXFAX_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(QXFAX_MAN_PAGES_GZ)
foreach(page ${QXFAX_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  set(named ${CMAKE_BINARY_DIR}/man/${name})
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${named} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMAND ${QXFAX_GZIP} -9n -c ${named} > ${gz}
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Compressing the manual page ${name}")
  list(APPEND QXFAX_MAN_PAGES_GZ ${gz})
endforeach()
add_custom_target(qxfax_man_pages ALL DEPENDS ${QXFAX_MAN_PAGES_GZ})
install(FILES ${QXFAX_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The examples install from the build's examples folder (examples/), where
# faxfont.1 is made.
# The README for users, what each program does and where its files go (the
# developer's README.md stays in the source tree), the licences as Debian
# keeps them, and the package's changelog.
install(FILES packaging/README DESTINATION ${QXFAX_DOC_DIR})
install(FILES packaging/debian/copyright DESTINATION ${QXFAX_DOC_DIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME qxfax)
set(QXFAX_MAINTAINER "qxfax developers <qxfax@users.noreply.github.com>")
set(QXFAX_DEBIAN_RELEASE 1)
set(QXFAX_DEBIAN_VERSION ${PROJECT_VERSION}-${QXFAX_DEBIAN_RELEASE})
configure_file(packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(QXFAX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${QXFAX_CHANGELOG_GZ}
  COMMAND ${QXFAX_GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${QXFAX_CHANGELOG_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(qxfax_changelog ALL DEPENDS ${QXFAX_CHANGELOG_GZ})
install(FILES ${QXFAX_CHANGELOG_GZ} DESTINATION ${QXFAX_DOC_DIR})

# make deb: qxfax_<version>-<release>_amd64.deb, its Depends found from the
# shared libraries the programs link. The long description is plain
# paragraphs: CPack puts the leading blank on each line Debian wants.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qxfax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QXFAX_DEBIAN_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fax board toolkit: faxcmd, demokit and the faxboard emulator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"faxcmd sends a file as a fax or receives faxes into numbered files, and
demokit is an interactive text-mode demonstration; both drive a fax board
through its 2048-byte shared-memory window. faxboard plays the board on a
memory image, so both run without the hardware, and its lines reach other
boards, an IAX2 peer or a HylaFAX server. faxrender sets a text file as fax
pages, qxfax-list lists the faxes sent and received, and qxfax-config writes
and shows CONFIG.FAX, the board's settings record.")
set(CPACK_PACKAGE_CONTACT "${QXFAX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QXFAX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as Debian strips: no symbols, and no .comment or .note sections
# (the compiler's name and version in every program).
set(CPACK_STRIP_FILES ON)
qxfax_require_program(QXFAX_STRIP strip binutils)
set(QXFAX_STRIP_SCRIPT ${CMAKE_BINARY_DIR}/packaging/strip.cmake)
file(WRITE ${QXFAX_STRIP_SCRIPT}
"file(GLOB programs \${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
foreach(program \${programs})
  execute_process(COMMAND ${QXFAX_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded \${program} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"strip failed on \${program}\")
  endif()
endforeach()
")
set(CPACK_PRE_BUILD_SCRIPTS ${QXFAX_STRIP_SCRIPT})
include(CPack)
