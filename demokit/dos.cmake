# demokit.com, included by the DOS build (cmake/dos/CMakeLists.txt): the same
# program sources over the DOS and BIOS services, wired up by main_dos.cpp.
qxfax_com_program(demokit 24576
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_dos.cpp
  OBJECTS qxfax_dos_platform qxfax_dos_demokit qxfax_dos_board)
