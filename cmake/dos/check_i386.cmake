# cmake -DOBJDUMP=objdump -DFILES="a.elf;b.elf" -P check_i386.cmake
#
# Fails when the code of any of FILES holds an instruction a 386 does not
# have: the DOS programs are to run on a 386 or later. The code is read as
# the processor reads it in real mode (objdump -m i8086, prefixes and all).
# Instructions by the processor that brought them:
set(NEWER_THAN_I386
  # 486
  bswap cmpxchg xadd invd wbinvd invlpg
  # Pentium
  cpuid rdtsc rdmsr wrmsr cmpxchg8b rsm
  # Pentium Pro and later
  "cmov[a-z]+" "fcmov[a-z]+" "fu?comip?" rdpmc ud2 sysenter sysexit syscall sysret
  "nop[wl]" "prefetch[a-z0-9]*" movbe popcnt lzcnt tzcnt rdtscp "endbr(32|64)"
  "[lms]fence" clflush pause movnti emms)
list(JOIN NEWER_THAN_I386 "|" mnemonics)

foreach(file ${FILES})
  execute_process(COMMAND ${OBJDUMP} -d -m i8086 ${file}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${file}: ${errors}")
  endif()
  # Only a listing with instructions in it proves anything.
  string(REGEX MATCHALL "\n +[0-9a-f]+:\t[0-9a-f ]+\t[a-z]" instructions "${listing}")
  list(LENGTH instructions count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${file}: no code to look at")
  endif()
  string(REGEX MATCHALL "[^\n]*\t(${mnemonics})[ \n][^\n]*|[^\n]*%[xy]?mm[0-9][^\n]*|[^\n]*\\(bad\\)[^\n]*"
         newer "${listing}")
  if(newer)
    list(JOIN newer "\n" lines)
    message(FATAL_ERROR "${file}: instructions a 386 does not have:\n${lines}")
  endif()
  get_filename_component(name ${file} NAME)
  message(STATUS "${name}: ${count} instructions, none newer than the 386's")
endforeach()
