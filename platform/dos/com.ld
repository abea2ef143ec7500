/* A .COM program: one 64 KiB segment, loaded at offset 100h behind the
   program segment prefix; code, constants, data, .bss and the stack share
   it. The file holds everything up to the end of .data. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack needs this much below DOS's SP beyond .bss. */
STACK_BYTES = 0x1000;

/* The program segment prefix lies at offset 0 of the same segment; its
   command tail is a count byte at 80h and the text behind it. */
__psp_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : {
    *(.data .data.*)
  }
  __file_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_floor = __bss_end + STACK_BYTES;
  ASSERT(__stack_floor <= 0xFFFE, "a .COM program must fit one segment with its stack")

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
  }
}
