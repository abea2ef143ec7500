# The DOS build: Debian's own g++ making 16-bit real-mode code for .COM
# programs. -m16 is 32-bit code run in 16-bit mode (every instruction with
# operand-size and address-size prefixes), so the programs need a 386 or
# later; -march=i386 keeps out every instruction of later processors.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

if(NOT QXFAX_DOS_CXX)
  set(QXFAX_DOS_CXX g++)
endif()
set(CMAKE_CXX_COMPILER ${QXFAX_DOS_CXX})
set(CMAKE_ASM_COMPILER ${QXFAX_DOS_CXX})

# Nothing of the compiler's runtime or of a C library is linked: the start-up
# and the few routines the compiler's code calls are ours (platform/dos).
# No exceptions, no RTTI, no thread-safe statics (they call the runtime), no
# unwind tables, no stack protector, no CET markers (not i386 instructions),
# no x87 (a 386 may have none); sections per function, so that the link
# drops what no program uses.
set(QXFAX_DOS_CXX_FLAGS
  -m16 -march=i386 -mtune=i386 -ffreestanding -fno-pie -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-stack-protector -fcf-protection=none -mno-80387 -nostdlib -Os
  -ffunction-sections -fdata-sections)
string(JOIN " " CMAKE_CXX_FLAGS_INIT ${QXFAX_DOS_CXX_FLAGS})
set(CMAKE_ASM_FLAGS_INIT "-m16")
# The one LOAD segment of a .COM is code and data at once: RWX is its nature.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-m16 -nostdlib -static -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")

# Test programs of a compiler check cannot run or even link here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
