# faxcmd.com, included by the DOS build (cmake/dos/CMakeLists.txt): the same
# program sources over the DOS side of the platform layer, wired up by
# main_dos.cpp. It must stay small enough to load beside a resident board
# in a crowded PC's memory.
qxfax_com_program(faxcmd 16384
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_dos.cpp
  OBJECTS qxfax_dos_platform qxfax_dos_faxcmd qxfax_dos_board)
