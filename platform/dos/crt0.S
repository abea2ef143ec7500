// The start-up of every .COM: DOS has loaded the file at offset 100h of a
// 64 KiB segment behind the program segment prefix, with CS = DS = ES = SS
// and SP at the top of the memory it gave (FFFEh when a whole segment was
// free). The compiler's code addresses the stack through ESP and EBP, so
// ESP must be loaded whole: its upper half is not ours to trust.

	.code16
	.section .text.start, "ax", @progbits
	.globl _start
_start:
	movzwl	%sp, %esp		// the stack DOS gave, upper half cleared
	movl	%esp, %eax
	cmpl	$__stack_floor, %eax	// room for .bss and our stack?
	jb	.Lno_room
	cld
	// DOS does not clear memory: .bss is ours to zero before any C++ runs.
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	calll	DosStart		// runtime.cpp: the constructors, the program's DosMain, the exit
.Lno_room:
	movb	$0x09, %ah		// print-string, then exit with status 255
	movw	$.Lno_room_text, %dx
	int	$0x21
	movw	$0x4cff, %ax
	int	$0x21

	.section .rodata.start, "a", @progbits
.Lno_room_text:
	.ascii	"Not enough memory\r\n$"

	.section .note.GNU-stack, "", @progbits
