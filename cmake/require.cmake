# A part that cannot be built stops the configure with the Debian package
# that mends it; nothing is left out behind the user's back.
set(QXFAX_DEPS_HINT "tools/install-deps installs every package qxfax uses")

# qxfax_require_package(NAME DEBIAN_PACKAGE [find_package arguments...])
macro(qxfax_require_package name debian)
  find_package(${name} ${ARGN})
  string(TOUPPER ${name} _qxfax_upper)
  if(NOT ${name}_FOUND AND NOT ${_qxfax_upper}_FOUND)
    message(FATAL_ERROR "${name} not found: install Debian's ${debian} (${QXFAX_DEPS_HINT})")
  endif()
endmacro()

# qxfax_require_program(VARIABLE PROGRAM DEBIAN_PACKAGE)
macro(qxfax_require_program variable program debian)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(FATAL_ERROR "${program} not found: install Debian's ${debian} (${QXFAX_DEPS_HINT})")
  endif()
endmacro()

# qxfax_require_cxx_mode(COMPILER DEBIAN_PACKAGE WHAT FLAGS...)
# Compiles a file that includes C++ library headers with FLAGS; stops the
# configure, naming the package, when the headers for that mode are missing.
function(qxfax_require_cxx_mode compiler debian what)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/qxfax_cxx_mode_probe.cpp)
  file(WRITE ${probe} "#include <array>\n#include <cstdint>\n#include <span>\n#include <string_view>\n")
  execute_process(
    COMMAND ${compiler} ${ARGN} -std=c++20 -fsyntax-only ${probe}
    RESULT_VARIABLE failed
    OUTPUT_QUIET ERROR_VARIABLE errors)
  if(failed)
    list(JOIN ARGN " " flags)
    message(FATAL_ERROR "${what} not found (${compiler} ${flags}): install Debian's ${debian} "
                        "(${QXFAX_DEPS_HINT})\n${errors}")
  endif()
endfunction()
# qxfax_require_file(VARIABLE FILE_NAME DEBIAN_PACKAGE DIRECTORY)
macro(qxfax_require_file variable name debian directory)
  find_file(${variable} ${name} PATHS ${directory} NO_DEFAULT_PATH)
  if(NOT ${variable})
    message(FATAL_ERROR "${directory}/${name} not found: install Debian's ${debian} (${QXFAX_DEPS_HINT})")
  endif()
endmacro()
