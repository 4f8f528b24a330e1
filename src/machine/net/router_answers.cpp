// The checks of what a router answers about addresses and ports (detail/port_mapping.h), and
// the methods' names: what every build has of the port mapping, the browser's too.
#include <cstddef>

#include "machine/net/detail/port_mapping.h"
#include "machine/net/port_mapping.h"

namespace machine {

const char* PortMappingMethodName(PortMappingMethod method) {
    switch (method) {
    case PortMappingMethod::UpnpIgd: return "UPnP IGD";
    case PortMappingMethod::NatPmp: return "NAT-PMP";
    case PortMappingMethod::None: break;
    }
    return "none";
}

namespace detail {

namespace {

// A decimal number of 1 .. `digitsMost` digits with no leading zero, at most `most`.
std::optional<std::uint32_t> Decimal(std::string_view text, std::size_t digitsMost, std::uint32_t most) {
    if (text.empty() || text.size() > digitsMost) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    std::uint32_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (n > most) return std::nullopt;
    return n;
}

} // namespace

std::optional<std::uint32_t> IPv4Numbers(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const auto n = Decimal(last ? text : text.substr(0, dot), 3, 255);
        if (!n) return std::nullopt;
        address = address << 8 | *n;
        if (!last) text.remove_prefix(dot + 1);
    }
    return address;
}

bool PublicIPv4(std::uint32_t a) {
    struct Block {
        std::uint32_t Base;
        int Bits;
    };
    static constexpr Block NotPublic[] = {
        {0x00000000, 8},  // "this network"
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // shared (carrier-grade NAT)
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0000000, 24}, // protocol assignments
        {0xC0A80000, 16}, // private
        {0xC6120000, 15}, // benchmarking
        {0xE0000000, 4},  // multicast
        {0xF0000000, 4},  // reserved, and the broadcast address
    };
    for (const Block& b : NotPublic) {
        const std::uint32_t mask = ~std::uint32_t{0} << (32 - b.Bits);
        if ((a & mask) == b.Base) return false;
    }
    return true;
}

std::optional<std::uint16_t> PortNumber(std::string_view text) {
    const auto n = Decimal(text, 5, 65535);
    if (!n || *n == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

} // namespace detail

} // namespace machine
