// Inside the machine: the first 8259 interrupt controller as the UARTs (uart.cpp) drive it.
// The public side (masks, vectors, CLI and STI) is in ports.h.
#pragma once

#include <cstdint>

namespace machine::detail {

// Whether `port` is one of the controller's (20h command, 21h mask), and its registers there.
bool PicPort(std::uint16_t port);
std::uint8_t PicIn(std::uint16_t port);
void PicOut(std::uint16_t port, std::uint8_t value);

// An IRQ line as its devices drive it now; the controller takes a request on the rising edge,
// as the PC wires it.
void PicLine(int irq, bool high);

// Calls the vector of every request that is unmasked and not held back by one of equal or
// higher priority in service, while interrupts are enabled.
void PicDeliver();

// As the BIOS leaves the controller: the boot mask, nothing requested or in service,
// interrupts enabled, the serial IRQs' (3 and 4) vectors the BIOS's own again. The machine's
// way out.
void PicRelease();
// The same with every vector the BIOS's (tests start from here).
void PicPowerOn();

} // namespace machine::detail
