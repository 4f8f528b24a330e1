#include "machine/ipx/detail/envelope.h"

#include <cstring>

namespace machine::detail {

namespace {

constexpr std::uint8_t Magic[4] = {'I', 'P', 'X', 'u'};
constexpr std::uint8_t Broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::uint16_t Word(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

bool IpxNodeIsLocal(const std::uint8_t node[6]) {
    return (node[0] & 0x03) == 0x02;
}

void IpxSeal(const std::uint8_t sender[6], std::uint32_t sequence, const std::uint8_t packet[33],
             std::uint8_t out[IpxDatagramBytes]) {
    std::memcpy(out, Magic, 4);
    std::memcpy(out + 4, sender, 6);
    out[10] = static_cast<std::uint8_t>(sequence >> 24);
    out[11] = static_cast<std::uint8_t>(sequence >> 16);
    out[12] = static_cast<std::uint8_t>(sequence >> 8);
    out[13] = static_cast<std::uint8_t>(sequence);
    std::memcpy(out + IpxEnvelopeBytes, packet, 33);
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
    std::memcpy(out.Sender, sender, 6);
    out.Sequence = static_cast<std::uint32_t>(data[10]) << 24 | static_cast<std::uint32_t>(data[11]) << 16 |
                   static_cast<std::uint32_t>(data[12]) << 8 | data[13];
    std::memcpy(out.Packet, packet, 33);
    return true;
}

} // namespace machine::detail
