// The board's two interrupt entries. Each saves every register the
// interrupted code may hold (all 32 bits: our own programs use them), makes
// DS = ES = SS = CS, moves to a stack of its own, calls its C++ half and
// goes on to the handler it replaced, which ends the interrupt.
//
// The timer: the BIOS calls INT 1Ch on each of its 18.2 ticks a second,
// interrupts off; the board looks at COMMAND once a tick. A tick that
// comes while the last one is still at work (it cannot while interrupts
// stay off, but a BIOS may turn them on) only goes on to the old handler.
//
// The keyboard: a program that asks INT 16h for a key or whether one waits
// (functions 00h, 01h, 10h, 11h) may be handed the next key of the test's
// script first.

	.code16

	.section .text
	.globl	TimerEntry
TimerEntry:
	pushw	%ds
	pushw	%es
	pushal
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	cmpb	$0, timer_busy
	jne	1f
	movb	$1, timer_busy
	movw	%ss, timer_saved_ss
	movl	%esp, timer_saved_esp
	movw	%ax, %ss		// no interrupt comes between these two
	movl	$timer_stack_top, %esp
	cld
	calll	BoardTick
	movw	timer_saved_ss, %ss
	movl	timer_saved_esp, %esp
	movb	$0, timer_busy
1:	popal
	popw	%es
	popw	%ds
	ljmp	*%cs:OldTimerVector

	.globl	KeyboardEntry
KeyboardEntry:
	cmpb	$0x00, %ah		// read a key
	je	2f
	cmpb	$0x01, %ah		// is a key waiting
	je	2f
	cmpb	$0x10, %ah		// the same two, enhanced keyboard
	je	2f
	cmpb	$0x11, %ah
	je	2f
	ljmp	*%cs:OldKeyboardVector
2:	pushw	%ds
	pushw	%es
	pushal
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	cmpb	$0, key_busy
	jne	3f
	movb	$1, key_busy
	movw	%ss, key_saved_ss
	movl	%esp, key_saved_esp
	movw	%ax, %ss
	movl	$key_stack_top, %esp
	cld
	calll	KeyWanted
	movw	key_saved_ss, %ss
	movl	key_saved_esp, %esp
	movb	$0, key_busy
3:	popal
	popw	%es
	popw	%ds
	ljmp	*%cs:OldKeyboardVector

	.section .bss
	.globl	OldTimerVector, OldKeyboardVector
	.balign	4
OldTimerVector:		.space	4	// offset, then segment
OldKeyboardVector:	.space	4
timer_saved_esp:	.space	4
key_saved_esp:		.space	4
timer_saved_ss:		.space	2
key_saved_ss:		.space	2
timer_busy:		.space	1
key_busy:		.space	1
	.balign	16
	.space	1024
timer_stack_top:
	.space	1024
key_stack_top:

	.section .note.GNU-stack, "", @progbits
