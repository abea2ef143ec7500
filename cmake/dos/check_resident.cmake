# cmake -DOBJDUMP=objdump -DELF=relay.elf -DLIMIT=bytes -P check_resident.cmake
#
# Prints what relay.com keeps resident and fails when it is more than LIMIT
# bytes: everything from the program segment prefix up to __resident_end
# (emulator/dos/relay.ld), in whole paragraphs, as the install hands DOS.
execute_process(COMMAND ${OBJDUMP} -t ${ELF}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "objdump could not read ${ELF}: ${errors}")
endif()
if(NOT symbols MATCHES "\n([0-9a-f]+) [^\n]* __resident_end\n")
  message(FATAL_ERROR "${ELF} has no __resident_end")
endif()
math(EXPR bytes "(0x${CMAKE_MATCH_1} + 15) / 16 * 16")
math(EXPR paragraphs "${bytes} / 16")
message(STATUS "resident: ${bytes} bytes (${paragraphs} paragraphs), at most ${LIMIT}")
if(bytes GREATER LIMIT)
  message(FATAL_ERROR "the relay keeps ${bytes} bytes resident, above ${LIMIT}")
endif()
