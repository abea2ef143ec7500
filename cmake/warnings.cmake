# The warnings every target of ours is built with. QXFAX_WERROR makes them
# errors (CI builds with it), so that a warning is mended where it comes in
# and not left for the next reader. Only our own code: headers of the
# libraries we use come from system folders, which the compiler does not
# warn about, and a file the build writes itself is marked with
# qxfax_warnings_not_errors. The DOS build takes the same option
# (cmake/dos.cmake hands it on).
option(QXFAX_WERROR "Treat the compiler's warnings in our own code as errors" OFF)

add_compile_options(-Wall -Wextra)
if(QXFAX_WERROR)
  add_compile_options(-Werror)
endif()

# qxfax_warnings_not_errors(source...): generated sources of the current
# folder keep their warnings as warnings under QXFAX_WERROR; what is in them
# is mended in the generator, not in its output.
function(qxfax_warnings_not_errors)
  if(QXFAX_WERROR)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Wno-error)
  endif()
endfunction()
