// Inside the machine: the UARTs and the interrupt controller behind ports.h, as the machine's
// other parts and the tests reach them. Nothing outside src/machine includes this, except
// tests and fuzz targets, which put an in-memory line behind a port instead of a socket.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A line in memory, for tests and fuzz targets: what the test puts in `ToGame` arrives at
// the next polls; what the game sends lands in `FromGame`, and `OnWrite` (when set) sees each
// byte as it goes, so a test can play the other machine.
class MemoryLine : public ComLine {
  public:
    std::deque<std::uint8_t> ToGame;
    std::vector<std::uint8_t> FromGame;
    std::function<void(MemoryLine&, std::uint8_t)> OnWrite;
    std::uint8_t Lines = LineCts | LineDsr | LineDcd;
    // What the game set, for tests to look at.
    std::uint32_t Baud = 0;
    int DataBits = 0;
    char Parity = 0;
    int StopBits = 0;
    bool Dtr = false;
    bool Rts = false;

    void Poll(std::vector<std::uint8_t>& in) override;
    void Write(std::uint8_t byte) override;
    void SetFormat(std::uint32_t baud, int dataBits, char parity, int stopBits) override;
    void SetControl(bool dtr, bool rts) override;
    std::uint8_t Status() override { return Lines; }
    int WaitDescriptor() override { return -1; }
    std::string Describe() const override { return "memory line"; }
};

} // namespace machine::detail
