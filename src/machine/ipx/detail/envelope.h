// What travels in one UDP datagram of the IPX stand-in: a small envelope of ours around the
// game's 33-byte packet. The envelope says the datagram is ours (magic word), who sent it
// (the sender's node address, a random 48-bit id) and its place in the sender's stream (a
// sequence number), so that a station can drop a packet that reached it twice, by two
// interfaces, and anything else that happens to land on the port.
//
//   offset  size  field
//        0     4  magic "IPXu"
//        4     6  sender's node address (first byte: bit 1 set, bit 0 clear)
//       10     4  sequence number, high byte first
//       14    33  the packet: IPX header (fields high byte first) and three data bytes
//
// Pure functions: no socket, no clock, so the fuzzer and the tests can feed them anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::detail {

constexpr std::size_t IpxEnvelopeBytes = 14;
constexpr std::size_t IpxDatagramBytes = IpxEnvelopeBytes + 33;

// Offsets into the 33-byte packet of the header fields the stand-in looks at.
constexpr std::size_t IpxLengthAt = 2;
constexpr std::size_t IpxDestNodeAt = 10;
constexpr std::size_t IpxDestSocketAt = 16;

struct IpxDatagram {
    std::uint8_t Sender[6] = {};
    std::uint32_t Sequence = 0;
    std::uint8_t Packet[33] = {};
};

// A node address as the stand-in gives them out: locally administered, not a group.
bool IpxNodeIsLocal(const std::uint8_t node[6]);

// Writes the datagram for `packet` sent by `sender` as number `sequence` into `out`
// (IpxDatagramBytes long). The packet goes in as given.
void IpxSeal(const std::uint8_t sender[6], std::uint32_t sequence, const std::uint8_t packet[33],
             std::uint8_t out[IpxDatagramBytes]);

// Reads a received datagram of `size` bytes. True only for one of ours meant for this station:
// the right length and magic, a sender id of our kind, the packet's Length field 33, its destination socket
// `socket` and its destination node the broadcast node or `ownNode`, as an IPX driver would check before
// filling a slot.
bool IpxOpen(const std::uint8_t* data, std::size_t size, std::uint16_t socket, const std::uint8_t ownNode[6],
             IpxDatagram& out);

} // namespace machine::detail
