# The fakes in this folder, by name: the tests' support library is made of
# them, and so is the fuzz targets' own copy when the tests are off.
set(QXFAX_TEST_SUPPORT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fake_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faxcmd_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scripted_board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_order.cpp
)
