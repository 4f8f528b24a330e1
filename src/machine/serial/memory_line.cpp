/*
 * A line held in memory: bytes put in ToGame are handed over whole at the next Poll, written bytes
 * collect in FromGame, and format and control lines keep their last setting.
 */
#include "machine/serial/detail/memory_line.h"

namespace machine::detail {

void MemoryLine::Poll(std::vector<std::uint8_t>& in) {
    in.insert(in.end(), ToGame.begin(), ToGame.end());
    ToGame.clear();
}

void MemoryLine::Write(std::uint8_t byte) {
    FromGame.push_back(byte);
    if (OnWrite) OnWrite(*this, byte);
}

void MemoryLine::SetFormat(std::uint32_t baud, int dataBits, char parity, int stopBits) {
    Baud = baud;
    DataBits = dataBits;
    Parity = parity;
    StopBits = stopBits;
}

void MemoryLine::SetControl(bool dtr, bool rts) {
    Dtr = dtr;
    Rts = rts;
}

} // namespace machine::detail
