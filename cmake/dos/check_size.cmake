# cmake -DCOM=file.com -DLIMIT=bytes -P check_size.cmake
# Prints the size of a .COM program; stops the build when it is too large.
file(SIZE ${COM} size)
get_filename_component(name ${COM} NAME)
math(EXPR kib_tenths "${size} * 10 / 1024")
math(EXPR kib "${kib_tenths} / 10")
math(EXPR tenth "${kib_tenths} % 10")
message(STATUS "${name}: ${size} bytes (${kib}.${tenth} KiB), at most ${LIMIT}")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, above its limit of ${LIMIT}")
endif()
