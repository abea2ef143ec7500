/* relay.com: a .COM program as platform/dos/com.ld lays one out, but in two
   parts, so that the relay keeps only what its timer tick needs. First the
   resident part: the start-up's few bytes (which must be at 100h), the code
   and constants of the relay_resident library (the tick, the link's frames
   and session), then every .bss, buffers and the tick's stack among them.
   __resident_end is where DOS may take the memory back. Behind it the
   install part: relaytsr.cpp, the checks, the platform and everything else,
   which runs once and is given back at KeepResident. The file holds both,
   the resident .bss as zeros between them. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack needs this much below DOS's SP beyond the install code. */
STACK_BYTES = 0x1000;

__psp_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  /* The start-up calls DosStart, which is install code: it is the one
     resident piece allowed to, and it runs only then. */
  .start : {
    KEEP(*(.text.start))
  }
  /* Its constructors (.text.startup.*) run once, before the install: they
     go with the install code. */
  .text : {
    *librelay_resident.a:*(.text .text.[!s]* .text.s[!t]*)
  }
  .rodata : {
    *librelay_resident.a:*(.rodata .rodata.*)
  }
  .data : {
    *librelay_resident.a:*(.data .data.*)
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __resident_end = .;

  .install : {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }
  __file_end = .;
  __stack_floor = ALIGN(16) + STACK_BYTES;
  ASSERT(__stack_floor <= 0xFFFE, "a .COM program must fit one segment with its stack")

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
  }
}

/* Nothing the tick can reach may lie in memory DOS has taken back: a call
   or a pointer from the resident part into the install part fails the
   link. */
NOCROSSREFS_TO(.install .text .rodata .data)
