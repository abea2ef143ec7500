# Every build checks the platform edge: no file of the programs' own code
# includes a header of Linux, POSIX or DOS (cmake/check_program_includes.cmake).
add_custom_target(program_includes ALL
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDERS=board,faxcmd,demokit
          -P ${PROJECT_SOURCE_DIR}/cmake/check_program_includes.cmake
  COMMENT "Checking the includes of board/, faxcmd/ and demokit/"
  VERBATIM)
