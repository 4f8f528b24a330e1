// The serial port driver: COM1..COM4 straight on the UART registers and the first interrupt
// controller, with an input ring filled and an output ring emptied by the interrupt routine.
// Port numbers outside 1..4 are ignored by every operation; a port that is not open makes
// every operation return at once (reads give 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/linkevents.h"
#include "machine/runtime/array1.h"

constexpr int HighestPort = 4;

// SerialStatus bits.
constexpr std::uint8_t InputEmpty = 1;
constexpr std::uint8_t InputFull = 2; // the last byte stored made head equal to tail
constexpr std::uint8_t OutputEmpty = 4;
constexpr std::uint8_t OutputFull = 8;
constexpr std::uint8_t InputOverrun = 16;  // a byte arrived with the input ring full; dropped
constexpr std::uint8_t OutputOverrun = 32; // a byte was offered with the output ring full; dropped

struct SerialRing {
    std::vector<std::uint8_t> Buffer; // sized once, at open
    std::uint16_t Size = 0;
    std::uint16_t Head = 0; // slot last written
    std::uint16_t Tail = 0; // slot last read
};

struct SerialPort {
    bool Open = false;
    bool CarrierSeen = false; // the carrier was up since the waits began watching it
    SerialRing Input;
    SerialRing Output;
    std::uint8_t SerialStatus = InputEmpty | OutputEmpty;
};

extern Array1<SerialPort, HighestPort> SerialPorts;

struct PortRow {
    std::uint16_t Base;
    std::uint8_t Irq;
};
// Base I/O address and IRQ of each port; the vector of IRQ n is n + 8.
extern const Array1<PortRow, HighestPort> PortTable;

void SerialStartup();
bool SerialDetect(std::uint8_t port);
// True when the port was opened now (false: not 1..4, already open, or no UART there).
bool SerialOpen(std::uint8_t port, std::uint16_t inSize, std::uint16_t outSize);
void SerialSetParams(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, char parity,
                     std::uint8_t stopBits);
void SerialSetDTR(std::uint8_t port, bool on);
// "I" input, "O" output, "B" both, either case.
void SerialClearBuffers(std::uint8_t port, char which);
// Never waits: 0 when nothing is waiting or the port is not open.
std::uint8_t SerialReadChar(std::uint8_t port);
// Never waits: a byte offered to a full output ring is dropped (output overrun).
void SerialWriteChar(std::uint8_t port, std::uint8_t byte);

// The waiting operations wait as long as the line goes on giving signs of life: a wait in
// which nothing at all arrives for the link time-out (or the player holds Esc while the other
// side is slow to answer) gives up and says so in `SerialWaits`, and every later wait returns
// at once until it is Done again. With a working line they behave as plain waiting reads and
// writes.
// Done while the waits go on; Lost once the line was silent for the link time-out; Left once
// the player gave up on it with Esc.
extern LinkOutcome SerialWaits;
// A line that tells when the other side is there (a null-modem's far DTR, a modem's carrier,
// a terminal held open, a device's DCD) also ends the waits the moment its carrier (DCD)
// falls after it was up: the other machine is gone, and waiting out the time-out would only
// freeze the game. SerialWaits is Lost then, and this is true. A line whose DCD was never up
// (a cable without it) is left to the time-out.
extern bool SerialCarrierLost;
// Starts the watch of a port's carrier afresh, from what the line shows now.
void SerialWatchCarrier(std::uint8_t port);

// Waits for a byte; 0 at once for a port that is not open, or after giving up.
std::uint8_t SerialReadCharWait(std::uint8_t port);
// Waits for room, then writes.
void SerialWriteCharWait(std::uint8_t port, std::uint8_t byte);
// Every character of `text`, then 13 and 10, each with SerialWriteCharWait.
void SerialWriteLine(std::uint8_t port, const std::string& text);

// The interrupt routine of IRQ 3 and 4.
void SerialInterrupt();

// The BIOS timed wait: units x 65,536 microseconds on the machine's clock.
void SerialWait(std::uint16_t units);

// Bytes in a port's input ring (0 for a port not open); for the waits and tests.
int SerialInputCount(std::uint8_t port);
