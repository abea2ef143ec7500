# cmake -DROOT=<source folder> -DFOLDERS=pages,t30 -DFORBIDDEN=<regex> -P check_layer_includes.cmake
#
# The arrows between folders point one way: a lower layer never includes a
# header of a layer above it. Fails, naming file and line, when a file of
# FOLDERS includes a header whose path matches FORBIDDEN.
string(REPLACE "," ";" folders "${FOLDERS}")
if(NOT folders OR NOT FORBIDDEN)
  message(FATAL_ERROR "FOLDERS and FORBIDDEN must both be given")
endif()
set(leaks)
foreach(folder ${folders})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  # A folder that is not there, or holds nothing, would pass unseen.
  if(NOT files)
    message(FATAL_ERROR "${ROOT}/${folder} holds no .h or .cpp file to check")
  endif()
  foreach(file ${files})
    file(STRINGS ${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"" AND CMAKE_MATCH_1 MATCHES "${FORBIDDEN}")
        file(RELATIVE_PATH shown ${ROOT} ${file})
        list(APPEND leaks "${shown}:${number}: ${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(leaks)
  list(JOIN leaks "\n  " text)
  message(FATAL_ERROR "includes that run against the layers (${FOLDERS} may not include ${FORBIDDEN}):\n  ${text}")
endif()
