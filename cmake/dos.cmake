# The DOS build beside the Linux one: faxcmd.com, demokit.com and boardtsr.com
# come from a build of their own (cmake/dos/, with its toolchain file) in the
# folder dos/ of this build, which the normal build runs every time; their
# tests run in DOSBox (tests/dos/). -DQXFAX_DOS=OFF leaves all of it out.
option(QXFAX_DOS "Build the DOS programs (.COM) and test them in DOSBox" ON)

if(QXFAX_DOS)
  include(ExternalProject)

  # Debian's own g++ makes the DOS code; the C++ headers in -m16 mode need
  # its 32-bit half, g++-multilib (without it gnu/stubs-32.h is missing).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QXFAX_DOS_CXX ${CMAKE_CXX_COMPILER})
  else()
    qxfax_require_program(QXFAX_DOS_CXX g++ g++)
  endif()
  qxfax_require_cxx_mode(${QXFAX_DOS_CXX} g++-multilib "C++ headers for -m16" -m16 -ffreestanding)
  qxfax_require_program(QXFAX_OBJDUMP objdump binutils)
  qxfax_require_program(QXFAX_OBJCOPY objcopy binutils)

  # The sub-build compiles the very source lists of the Linux build's
  # program libraries, so a file added there is built for DOS too.
  function(qxfax_sources_of target variable)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    list(TRANSFORM sources PREPEND ${dir}/)
    list(JOIN sources "|" joined)
    set(${variable} ${joined} PARENT_SCOPE)
  endfunction()
  qxfax_sources_of(qxfax_board board_sources)
  qxfax_sources_of(qxfax_faxcmd faxcmd_sources)
  qxfax_sources_of(qxfax_demokit demokit_sources)

  set(QXFAX_DOS_BUILD_DIR ${CMAKE_BINARY_DIR}/dos)
  set(QXFAX_DOS_PROGRAMS faxcmd demokit boardtsr relay)
  set(byproducts)
  foreach(program ${QXFAX_DOS_PROGRAMS})
    list(APPEND byproducts ${QXFAX_DOS_BUILD_DIR}/${program}.com ${QXFAX_DOS_BUILD_DIR}/${program}.elf)
  endforeach()
  ExternalProject_Add(dos
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/dos
    BINARY_DIR ${QXFAX_DOS_BUILD_DIR}
    LIST_SEPARATOR |
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/dos/toolchain.cmake
      -DCMAKE_BUILD_TYPE=
      -DQXFAX_DOS_CXX=${QXFAX_DOS_CXX}
      -DQXFAX_WERROR=${QXFAX_WERROR}
      -DQXFAX_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DQXFAX_BOARD_SOURCES=${board_sources}
      -DQXFAX_FAXCMD_SOURCES=${faxcmd_sources}
      -DQXFAX_DEMOKIT_SOURCES=${demokit_sources}
    BUILD_ALWAYS ON
    # The sub-build runs on every build; what it prints (its commands, the
    # programs' sizes) goes to its log files under dos/, and to the terminal
    # only when it fails, so that a build with nothing to do says no more
    # than ninja's own lines.
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${byproducts} ${QXFAX_DOS_BUILD_DIR}/i686_probe.o)
else()
  message(STATUS "QXFAX_DOS is OFF: the DOS programs and their DOSBox tests are not built")
endif()
