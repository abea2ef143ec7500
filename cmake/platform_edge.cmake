# Every build checks the platform edge: no file of the programs' own code
# includes a header of Linux, POSIX or DOS (cmake/check_program_includes.cmake).
add_custom_target(program_includes ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=board,faxcmd,demokit
          -P ${PROJECT_SOURCE_DIR}/cmake/check_program_includes.cmake
  COMMENT "Checking the includes of board/, faxcmd/ and demokit/"
  VERBATIM)

# And the arrows between the layers (cmake/check_layer_includes.cmake): the
# platform serves the programs and knows none of them; the page setting and
# the fax calls serve the board and the tools and know neither.
add_custom_target(layer_includes ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=platform
          "-DFORBIDDEN=^(board|faxcmd|demokit|emulator|pages|t30|tools)/"
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=pages,t30
          "-DFORBIDDEN=^(board|faxcmd|demokit|emulator|tools)/"
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
  COMMENT "Checking that platform/, pages/ and t30/ include nothing of the layers above them"
  VERBATIM)
