// The PC's serial port, a 16550 at 3F8h (COM1) or 2F8h (COM2), reached by
// its registers, and the timer chip the relay speeds up. No DOS or BIOS
// call: the relay works them from inside the timer interrupt.
#pragma once

#include <cstdint>

namespace qxfax::boardtsr {

inline uint8_t PortIn(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port) : "memory");
  return value;
}

inline void PortOut(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port) : "memory");
}

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t COM2 = 0x2F8;

// Registers, from the port's base.
constexpr uint16_t UART_DATA = 0;     // RBR when read, THR when written; DLL with DLAB
constexpr uint16_t UART_IER = 1;      // interrupts wanted; DLM with DLAB
constexpr uint16_t UART_FCR = 2;      // FIFO control (write)
constexpr uint16_t UART_LCR = 3;      // line control: word length, parity, DLAB
constexpr uint16_t UART_MCR = 4;      // modem control: DTR, RTS, OUT2
constexpr uint16_t UART_LSR = 5;      // line status
constexpr uint16_t UART_MSR = 6;      // modem status
constexpr uint16_t UART_SCRATCH = 7;  // a byte of nobody's: proves the chip is there

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LCR_8N1 = 0x03;
constexpr uint16_t DIVISOR_115200 = 1;  // 1.8432 MHz / 16 / 115200
// FIFOs on and emptied, receive trigger at 14 bytes.
constexpr uint8_t FCR_FIFO_14 = 0xC7;
constexpr uint8_t MCR_DTR_RTS = 0x03;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_OVERRUN = 0x02;
constexpr uint8_t LSR_TRANSMIT_EMPTY = 0x20;  // with the FIFO on: the whole FIFO is empty
constexpr uint8_t MSR_CTS_DSR = 0x30;
constexpr uint8_t TRANSMIT_FIFO = 16;

// The timer chip: channel 0 drives IRQ 0 (INT 08h) at 1193182 Hz / divisor.
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t PIT_CHANNEL_0 = 0x40;
constexpr uint8_t PIT_CHANNEL_0_SQUARE = 0x36;  // channel 0, low then high byte, mode 3
constexpr uint16_t PIT_DIVISOR_1KHZ = 1193;      // also in relay_hooks.S
constexpr uint16_t PIT_DIVISOR_BIOS = 0;         // 65536: the BIOS's 18.2 Hz

inline void SetTimerDivisor(uint16_t divisor) {
  PortOut(PIT_CONTROL, PIT_CHANNEL_0_SQUARE);
  PortOut(PIT_CHANNEL_0, static_cast<uint8_t>(divisor));
  PortOut(PIT_CHANNEL_0, static_cast<uint8_t>(divisor >> 8));
}

}  // namespace qxfax::boardtsr
