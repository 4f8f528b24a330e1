// The serial side of the PC: the I/O ports and the interrupt controller (here), behind them
// the UARTs (uart.cpp, pic.cpp) and, behind each COM port, a line of the host: a null-modem
// cable over TCP, a pseudo-terminal, a real serial device or an emulated Hayes modem (the
// comline_*.cpp and modem*.cpp files, chosen by --comN). The game sees registers only.
//
// The PC's I/O ports and hardware interrupts that the links stand on: the four UARTs at the
// standard COM addresses (3F8h, 2F8h, 3E8h, 2E8h; eight registers each) and the first
// interrupt controller (20h command, 21h mask). What stands behind each COM port (a TCP
// null-modem, a pseudo-terminal, a real serial device, an emulated modem, or nothing) is set
// by the machine options; the game only ever sees the UART's registers.
//
// A UART raises its IRQ as the 8250 does; the machine calls the installed vector when the
// IRQ is unmasked at 21h, interrupts are enabled and no end-of-interrupt is outstanding:
// at intake (every wait takes in what the host connection delivered) and at the moment a
// register write or an EnableInterrupts makes a cause pending.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// CLI and STI: while disabled, interrupts wait and are delivered by EnableInterrupts.
void DisableInterrupts();
void EnableInterrupts();

// Hardware interrupt vectors 8..15 (IRQ 0..7). nullptr: the BIOS's default, which does
// nothing but acknowledge.
using InterruptVector = void (*)();
InterruptVector GetInterruptVector(int vector);
void SetInterruptVector(int vector, InterruptVector routine);

// The BIOS wait service: waits `micros`, taking in events meanwhile. It stands on the
// machine's own clock, never on the music's timer.
void BiosWait(std::uint32_t micros);

// Whether the options put anything behind COM port n (1..4), and how to describe it
// ("nullmodem port:5000"); an empty text for a port with nothing behind it.
bool ComPortConfigured(int port);
std::string ComPortDescription(int port);

// Checks a --comN value before the machine starts: false with `error` saying what is wrong
// and which forms there are. "none" is a good value that puts nothing behind the port.
bool CheckComOption(const std::string& setting, std::string& error);
bool ComOptionIsNothing(const std::string& setting);

// How many times the connection behind COM port n said the other side is there without
// sending data; it grows while that side's program runs (0 for a line that cannot say so).
std::uint64_t ComPortSignsOfLife(int port);

// Blocks (without spinning) until something arrives on a COM port's connection or the time
// `untilMicros` (machine time) is reached; events are taken in. Used by link waits.
void WaitForComInput(std::uint64_t untilMicros);

// Puts every UART back as it was found and lets go of the host connections (the machine's
// way out runs this too, the fatal-error report included). Safe more than once.
void ReleaseComPorts();

} // namespace machine
