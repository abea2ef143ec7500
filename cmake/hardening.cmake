# The Linux programs are built hardened as Debian builds its packages: the
# compile and link flags come from dpkg-buildflags (stack protector, format
# checks, _FORTIFY_SOURCE, relro and bind-now), and every program is a
# position-independent executable. Only the hardening is taken: the build
# type keeps its own optimisation and debug flags, and debug paths stay
# absolute so that a debugger finds the sources. A sanitizer or fuzzing
# build, and a Debug one (_FORTIFY_SOURCE needs optimisation), go without.
option(QXFAX_HARDENING "Build with Debian's hardening flags from dpkg-buildflags" ON)

if(QXFAX_HARDENING AND NOT QXFAX_SANITIZE AND NOT QXFAX_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  qxfax_require_program(QXFAX_DPKG_BUILDFLAGS dpkg-buildflags dpkg-dev)
  set(QXFAX_HARDENING_FLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QXFAX_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*)$")
    set(QXFAX_HARDENING_${kind} ${flags})
  endforeach()
  add_compile_options(${QXFAX_HARDENING_CPPFLAGS} ${QXFAX_HARDENING_CXXFLAGS})
  add_link_options(${QXFAX_HARDENING_LDFLAGS})

  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(JOIN QXFAX_HARDENING_CPPFLAGS " " cppflags)
  list(JOIN QXFAX_HARDENING_CXXFLAGS " " cxxflags)
  list(JOIN QXFAX_HARDENING_LDFLAGS " " ldflags)
  message(STATUS "Hardening: ${cppflags} ${cxxflags}, linked ${ldflags}, PIE")
endif()
