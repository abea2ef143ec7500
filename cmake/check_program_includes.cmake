# cmake -DROOT=<source folder> -DFOLDERS=board,faxcmd,demokit -P check_program_includes.cmake
#
# The programs' own code is the same on Linux and DOS: it reaches the
# machine only through the interfaces of platform/. Fails, naming file and
# line, when a file of FOLDERS includes anything else: a header of Linux,
# POSIX or DOS, a C++ header that needs an operating system or a heap, or
# a header of platform/linux/ or platform/dos/. Each program's main.cpp and
# main_dos.cpp are its entries on Linux and on DOS, the files that wire a
# host in, and are left out.
# Headers of templates and constants, and <cstring>, whose byte routines
# the DOS build's runtime has (a routine it lacks stops the DOS link).
set(STANDARD_HEADERS
  array bit climits compare concepts cstddef cstdint cstring initializer_list limits span
  string_view type_traits utility)
list(JOIN STANDARD_HEADERS "|" standard)
set(OURS "^((board|faxcmd|demokit)/[^/]+|platform/[^/]+\\.h|qxfax/version\\.h)$")

string(REPLACE "," ";" folders "${FOLDERS}")
if(NOT folders)
  message(FATAL_ERROR "FOLDERS names no folder to check")
endif()
set(leaks)
foreach(folder ${folders})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  # A folder that is not there, or holds nothing, would pass unseen.
  if(NOT files)
    message(FATAL_ERROR "${ROOT}/${folder} holds no .h or .cpp file to check")
  endif()
  foreach(file ${files})
    get_filename_component(name ${file} NAME)
    if(name STREQUAL "main.cpp" OR name STREQUAL "main_dos.cpp")
      continue()
    endif()
    file(STRINGS ${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(header ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_1 STREQUAL "<")
        set(allowed "^(${standard})$")
      else()
        set(allowed "${OURS}")
      endif()
      if(NOT header MATCHES "${allowed}")
        file(RELATIVE_PATH shown ${ROOT} ${file})
        list(APPEND leaks "${shown}:${number}: ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(leaks)
  list(JOIN leaks "\n  " text)
  message(FATAL_ERROR "program code that includes what only platform/linux or platform/dos may:\n  ${text}")
endif()
