# Install as Debian's tools are installed: the programs in bin, a manual
# page each in section 1, the examples and the README under share/doc.
set(QXFAX_DOC_DIR ${CMAKE_INSTALL_DOCDIR})

install(TARGETS faxcmd demokit faxconfig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${QXFAX_GZIP} -9n -c ${page} > ${gz}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${name}")
  list(APPEND QXFAX_MAN_PAGES_GZ ${gz})
endforeach()
add_custom_target(qxfax_man_pages ALL DEPENDS ${QXFAX_MAN_PAGES_GZ})
install(FILES ${QXFAX_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The examples install from the build's examples folder (examples/), where
# faxfont.1 is made.
install(FILES README.md DESTINATION ${QXFAX_DOC_DIR})

# make deb: qxfax_<version>_amd64.deb, its Depends found from the shared
# libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qxfax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fax board toolkit: faxcmd, demokit, the faxboard emulator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"faxcmd sends a file as a fax or receives faxes into numbered files, and
 demokit is an interactive text-mode demonstration; both drive a fax board
 through its 2048-byte shared-memory window. faxboard plays the board on a
 memory image, so both run without the hardware; faxconfig writes and shows
 CONFIG.FAX, the board's settings record.")
set(CPACK_PACKAGE_CONTACT "qxfax developers <qxfax@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
