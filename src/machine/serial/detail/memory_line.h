// Inside the machine: a line in memory behind a COM port, for tests and fuzz targets, which
// play the other machine through it (AttachComLine puts it behind a port).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/serial/detail/comline.h"

namespace machine::detail {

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
