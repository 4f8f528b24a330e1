// Inside the machine: what the machine does with the port mappings (port_mapping.h), and the
// checks of what a router answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace machine::detail {

// Removes every standing mapping (machine stop), waiting at most RemoveMillisMost in all.
void PortMappingStop();

// An IPv4 address written as four decimal numbers 0 .. 255 ("A.B.C.D", no sign, no leading
// zero, nothing around it), as a number in host order; nothing for anything else.
std::optional<std::uint32_t> IPv4Numbers(std::string_view text);
// Whether an address (host order) is one of the internet's: not 0/8, private (10/8,
// 172.16/12, 192.168/16), shared (100.64/10), loopback, link-local, multicast or reserved.
bool PublicIPv4(std::uint32_t address);
// A port written in decimal, 1 .. 65535; nothing for anything else.
std::optional<std::uint16_t> PortNumber(std::string_view text);

} // namespace machine::detail
