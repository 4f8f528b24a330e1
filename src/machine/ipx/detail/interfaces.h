// Which of the host's network interfaces carry the IPX stand-in: every interface that is up,
// has a carrier and can multicast (the loopback alone when there is none), or the one interface named by
// its address with --ipx lan:ADDRESS.
#pragma once

#include <cstdint>
#include <string>

namespace machine::detail {

struct IpxInterface {
    unsigned Index = 0;        // the host's interface number
    std::uint32_t Address = 0; // IPv4, high byte first as a number (127.0.0.1 is 0x7F000001)
    std::string Name;
};

constexpr int IpxMaxInterfaces = 16;

// Splits an --ipx value: "off", "lan" or "lan:ADDRESS" with ADDRESS a dotted IPv4 address.
// False (with the reason in `message`) for anything else.
bool IpxParseOption(const std::string& value, bool& off, bool& oneAddress, std::uint32_t& address,
                    std::string& message);

// The interfaces to use for `option` (already checked); their count (0: none found).
int IpxChooseInterfaces(const std::string& option, IpxInterface out[IpxMaxInterfaces]);

} // namespace machine::detail
