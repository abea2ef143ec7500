# qxfax_com_program(NAME LIMIT_BYTES SOURCES... [OBJECTS libraries...]
#                   [LIBRARIES static libraries...] [SCRIPT linker script])
#
# Links NAME.elf at offset 100h with platform/dos/com.ld (or SCRIPT, for a
# program laid out otherwise: relay.com's resident part) and turns it into
# the flat NAME.com in the build's top folder. The start-up
# (qxfax_dos_start) comes with every program. Every build prints its size
# and fails when it is above LIMIT_BYTES (qxfax_com_sizes).
set(QXFAX_COM_SCRIPT ${QXFAX_SOURCE_DIR}/platform/dos/com.ld)

function(qxfax_com_program name limit)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SCRIPT" "SOURCES;OBJECTS;LIBRARIES")
  set(script ${QXFAX_COM_SCRIPT})
  if(arg_SCRIPT)
    set(script ${arg_SCRIPT})
  endif()
  set(objects)
  foreach(library qxfax_dos_start ${arg_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_executable(${name} ${arg_SOURCES} ${objects})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  set_target_properties(${name} PROPERTIES
    SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LINK_DEPENDS ${script})
  target_link_options(${name} PRIVATE
    -Wl,-T,${script} -Wl,-Map,${CMAKE_BINARY_DIR}/${name}.map)
  set(com ${CMAKE_BINARY_DIR}/${name}.com)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${com}
    BYPRODUCTS ${com}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QXFAX_COM_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY QXFAX_COM_LIMIT_${name} ${limit})
endfunction()

# qxfax_com_sizes(): one target of every build that prints the size of each
# program and fails above its limit, so that the sizes show in every build's
# output, not only in the one that linked them.
function(qxfax_com_sizes)
  get_property(programs GLOBAL PROPERTY QXFAX_COM_PROGRAMS)
  set(commands)
  foreach(name ${programs})
    get_property(limit GLOBAL PROPERTY QXFAX_COM_LIMIT_${name})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -DCOM=${CMAKE_BINARY_DIR}/${name}.com
         -DLIMIT=${limit} -P ${QXFAX_SOURCE_DIR}/cmake/dos/check_size.cmake)
  endforeach()
  add_custom_target(com_sizes ALL ${commands} DEPENDS ${programs} VERBATIM)
endfunction()
