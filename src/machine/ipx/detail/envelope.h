// What travels in one UDP datagram of the IPX stand-in: a small envelope of ours around the
// game's 33-byte packet. The envelope says the datagram is ours (magic word), who sent it
// (the sender's node address, a random 48-bit id), which game it belongs to (a number player 1
// draws, 0 before a station has one) and its place in the sender's stream (a sequence
// number), so that a station can drop a packet that reached it twice, by two interfaces, keep
// out another game on the same socket, and ignore anything else that happens to land on the
// port. Datagrams of the earlier envelope (magic "IPXu", no game number) are not ours any
// more: they are dropped like any other stranger.
//
//   offset  size  field
//        0     4  magic "IPX2"
//        4     6  sender's node address (first byte: bit 1 set, bit 0 clear)
//       10     4  game number, high byte first (0: none yet)
//       14     4  sequence number, high byte first
//       18    33  the packet: IPX header (fields high byte first) and three data bytes
//
// Pure functions: no socket, no clock, so the fuzzer and the tests can feed them anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::detail {

constexpr std::size_t IpxEnvelopeBytes = 18;
constexpr std::size_t IpxDatagramBytes = IpxEnvelopeBytes + 33;

// Offsets into the 33-byte packet of the header fields the stand-in looks at.
constexpr std::size_t IpxLengthAt = 2;
constexpr std::size_t IpxDestNodeAt = 10;
constexpr std::size_t IpxDestSocketAt = 16;

struct IpxDatagram {
    std::uint8_t Sender[6] = {};
    std::uint32_t Game = 0;
    std::uint32_t Sequence = 0;
    std::uint8_t Packet[33] = {};
};

// A node address as the stand-in gives them out: locally administered, not a group.
bool IpxNodeIsLocal(const std::uint8_t node[6]);

// Writes the datagram for `packet` sent by `sender` in game `game` as number `sequence` into
// `out` (IpxDatagramBytes long). The packet goes in as given.
void IpxSeal(const std::uint8_t sender[6], std::uint32_t game, std::uint32_t sequence,
             const std::uint8_t packet[33], std::uint8_t out[IpxDatagramBytes]);

// Whether a station that keeps to game `keptTo` (0: to none) takes a datagram of game `game`.
// Unnumbered datagrams come from stations that are still looking for a game (their probes);
// a numbered one of another game is that game's business. Every round of the game is taken
// (the number's low byte, IpxRoundBits): the game tells its rounds apart itself.
bool IpxGameAdmits(std::uint32_t keptTo, std::uint32_t game);

// Reads a received datagram of `size` bytes. True only for one of ours meant for this station:
// the right length and magic, a sender id of our kind, the packet's Length field 33, its destination socket
// `socket` and its destination node the broadcast node or `ownNode`, as an IPX driver would check before
// filling a slot.
bool IpxOpen(const std::uint8_t* data, std::size_t size, std::uint16_t socket, const std::uint8_t ownNode[6],
             IpxDatagram& out);

} // namespace machine::detail
