// Inside the machine: the UARTs behind ports.h, as the machine's other parts and the tests
// reach them. Tests and fuzz targets put an in-memory line (memory_line.h) behind a port
// instead of a socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/serial/detail/comline.h"

namespace machine::detail {

// Opens the line of every port that the options configure. False with `error` naming the
// port when one cannot be opened.
bool OpenComLines(std::string& error);

// Run at every intake (TakeInAll): each configured port takes in what its host connection
// delivered, one byte into the receive register per intake, and raises its interrupt.
void ComIntake();

// Puts `line` behind COM `port` (1..4) in place of whatever stood there (nullptr: nothing,
// the port is absent again). The UART starts as the BIOS leaves it.
void AttachComLine(int port, std::unique_ptr<ComLine> line);

// Back to the power-on state: every UART as the BIOS leaves it, no lines, the controller's
// mask as at boot, interrupts enabled, the default vectors (tests).
void ResetPorts();

// What the host waits (wait.cpp) look at: the bytes and line changes taken in so far (a
// wait ends when the count moves), whether a port holds bytes that the next intake takes,
// and the descriptors of the configured lines to sleep on (at most one per port).
std::uint64_t ComArrivals();
bool ComBytesInHand();
int ComWaitDescriptors(int (&fds)[4]);

} // namespace machine::detail
