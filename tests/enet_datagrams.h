// ENet's connection request as a stranger would write it, for the tests of what a listening
// link and the hub do with floods of them: each asks for a connection of its own (its peer
// number and connection id), which ENet answers and then waits on. It carries the checksum
// ENet checks (the CRC-32 of the datagram with the field zero, big-endian), as the hub's link
// asks for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::uint32_t EnetCrc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < n; ++k) {
        crc ^= p[k];
        for (int b = 0; b < 8; ++b) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline std::vector<std::uint8_t> EnetConnectDatagram(std::uint16_t ownPeer, std::uint32_t connectId,
                                                     std::uint32_t hello) {
    std::vector<std::uint8_t> d;
    auto put16 = [&d](std::uint16_t v) {
        d.push_back(static_cast<std::uint8_t>(v >> 8));
        d.push_back(static_cast<std::uint8_t>(v));
    };
    auto put32 = [&put16](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v >> 16));
        put16(static_cast<std::uint16_t>(v));
    };
    put16(0x0FFF | 0x8000); // no peer yet, sent time follows
    put16(1);               // sent time
    put32(0);               // the checksum, filled in below
    d.push_back(0x82);      // connect, acknowledge
    d.push_back(0xFF);      // no channel
    put16(1);               // reliable sequence number
    put16(ownPeer);
    d.push_back(0xFF);
    d.push_back(0xFF);
    for (std::uint32_t v : {1400u, 32768u, 2u, 0u, 0u, 5000u, 2u, 2u, connectId, hello}) put32(v);
    const std::uint32_t crc = EnetCrc32(d.data(), d.size());
    for (std::size_t k = 0; k < 4; ++k) d[4 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    return d;
}
