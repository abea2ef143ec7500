// The relay's timer entry. relay.com speeds the timer up to 1 kHz, so that
// the serial port's 16-byte FIFO is read before 115200 bit/s can fill it;
// the BIOS still gets its 18.2 ticks a second: the entry adds the divisor
// to a 16-bit sum and goes on to the old handler whenever the sum passes
// 65536, the BIOS's own divisor. Between those it ends the interrupt at the
// PIC itself.
//
// Registers saved whole, DS = ES = SS = CS, a stack of its own; a tick that
// comes while the last is still at work (interrupts stay off, but a BIOS
// may turn them on) does no work.

	.code16

	.set	PIT_DIVISOR_1KHZ, 1193	// as in uart.h
	.set	PIC_COMMAND, 0x20
	.set	END_OF_INTERRUPT, 0x20

	.section .text
	.globl	RelayTimerEntry
RelayTimerEntry:
	pushw	%ds
	pushw	%es
	pushal
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	cmpb	$0, relay_busy
	jne	1f
	movb	$1, relay_busy
	movw	%ss, relay_saved_ss
	movl	%esp, relay_saved_esp
	movw	%ax, %ss		// no interrupt comes between these two
	movl	$relay_stack_top, %esp
	cld
	calll	RelayTick
	movw	relay_saved_ss, %ss
	movl	relay_saved_esp, %esp
	movb	$0, relay_busy
1:	addw	$PIT_DIVISOR_1KHZ, relay_bios_sum
	jc	2f
	movb	$END_OF_INTERRUPT, %al
	outb	%al, $PIC_COMMAND
	popal
	popw	%es
	popw	%ds
	iret
2:	popal
	popw	%es
	popw	%ds
	ljmp	*%cs:OldRelayTimerVector

	.section .bss
	.globl	OldRelayTimerVector
	.balign	4
OldRelayTimerVector:	.space	4	// offset, then segment
relay_saved_esp:	.space	4
relay_saved_ss:		.space	2
relay_bios_sum:		.space	2
relay_busy:		.space	1
	// The tick's deepest calls take less than 256 bytes (gcc's
	// -fstack-usage); twice that leaves room for what a compiler may add.
	.balign	16
	.space	512
relay_stack_top:

	.section .note.GNU-stack, "", @progbits
