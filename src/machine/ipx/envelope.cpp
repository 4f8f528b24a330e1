/*
 * Packs a 33-byte packet with its sender, game and sequence number into a datagram of fixed size,
 * and checks and unpacks such datagrams on arrival. IpxSeal and IpxOpen must agree on the layout:
 * magic at 0, sender at 4, game at 10, sequence at 14, numbers high byte first, then the packet at
 * IpxEnvelopeBytes.
 */
#include "machine/ipx/detail/envelope.h"

#include <cstring>

#include "machine/ipx/ipx.h"

namespace machine::detail {

namespace {

constexpr std::uint8_t Magic[4] = {'I', 'P', 'X', '2'};
constexpr std::uint8_t Broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

} // namespace

bool IpxNodeIsLocal(const std::uint8_t node[6]) {
    // The low two bits must be 10, locally administered and not a group: 0x06 passes, 0x03 does
    // not.
    return (node[0] & 0x03) == 0x02;
}

void IpxSeal(const std::uint8_t sender[6], std::uint32_t game, std::uint32_t sequence,
             const std::uint8_t packet[33], std::uint8_t out[IpxDatagramBytes]) {
    std::memcpy(out, Magic, 4);
    std::memcpy(out + 4, sender, 6);
    Put32(out + 10, game);
    Put32(out + 14, sequence);
    std::memcpy(out + IpxEnvelopeBytes, packet, 33);
}

bool IpxGameAdmits(std::uint32_t keptTo, std::uint32_t game) {
    // Zero on either side admits everything. Otherwise the round bits are masked out, so rounds of
    // one game admit each other.
    return keptTo == 0 || game == 0 || (game & ~IpxRoundBits) == (keptTo & ~IpxRoundBits);
}

bool IpxOpen(const std::uint8_t* data, std::size_t size, std::uint16_t socket, const std::uint8_t ownNode[6],
             IpxDatagram& out) {
    if (data == nullptr || size != IpxDatagramBytes) return false;
    if (std::memcmp(data, Magic, 4) != 0) return false;
    const std::uint8_t* sender = data + 4;
    const std::uint8_t* packet = data + IpxEnvelopeBytes;
    if (!IpxNodeIsLocal(sender)) return false;
    if (Word(packet + IpxLengthAt) != 33) return false;
    if (Word(packet + IpxDestSocketAt) != socket) return false;
    const std::uint8_t* dest = packet + IpxDestNodeAt;
    if (std::memcmp(dest, Broadcast, 6) != 0 && std::memcmp(dest, ownNode, 6) != 0) return false;
    // Nothing is written to out before every check has passed, so a refused datagram leaves it
    // unchanged.
    std::memcpy(out.Sender, sender, 6);
    out.Game = Get32(data + 10);
    out.Sequence = Get32(data + 14);
    std::memcpy(out.Packet, packet, 33);
    return true;
}

} // namespace machine::detail
