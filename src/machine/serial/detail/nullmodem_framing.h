// Inside the machine: the byte framing of a null-modem line over TCP, as PC emulators speak
// it, so that our line and theirs can be joined. FF is the escape byte:
//   FF FF      a data byte FF
//   FF s       (s not FF) the sender's modem control lines: bit 0 RTS, bit 1 DTR, bit 2 a
//              break (taken and ignored); the other bits are 0 and ignored on receipt
//   any other  a data byte
// A sender tells its lines once on connecting and again whenever they change; ours also
// tells them once a second, so that the other side knows the program behind it is running
// while no data crosses (its player reading a screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine::detail {

constexpr std::uint8_t FramingEscape = 0xFF;
constexpr std::uint8_t FramingRts = 0x01;
constexpr std::uint8_t FramingDtr = 0x02;
constexpr std::uint8_t FramingBreak = 0x04;

inline void FrameData(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (byte == FramingEscape) out.push_back(FramingEscape);
    out.push_back(byte);
}

inline void FrameLineState(bool dtr, bool rts, std::vector<std::uint8_t>& out) {
    out.push_back(FramingEscape);
    out.push_back(static_cast<std::uint8_t>((dtr ? FramingDtr : 0) | (rts ? FramingRts : 0)));
}

// Undoes the framing across reads: an escape byte at the end of one read pairs with the
// first byte of the next.
class Unframer {
  public:
    // Appends the data bytes of `data` to `bytes`; a line state sets `dtr` and `rts` and
    // makes the result true.
    bool Take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& bytes, bool& dtr,
              bool& rts) {
        bool state = false;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t b = data[i];
            if (!Escaped) {
                if (b == FramingEscape)
                    Escaped = true;
                else
                    bytes.push_back(b);
                continue;
            }
            Escaped = false;
            if (b == FramingEscape) {
                bytes.push_back(b);
                continue;
            }
            dtr = (b & FramingDtr) != 0;
            rts = (b & FramingRts) != 0;
            state = true;
        }
        return state;
    }
    void Reset() { Escaped = false; }

  private:
    bool Escaped = false;
};

} // namespace machine::detail
