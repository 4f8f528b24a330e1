// The --net option's value: how this station takes part in a network game.
//   off              the IPX stand-in on the local network (the default)
//   host[:PORT]      this station hosts: the hub runs beside it, it joins as player 1
//   join:HOST[:PORT] this station joins the hub at HOST (a name or an IPv4 address)
#pragma once

#include <cstdint>
#include <string>

#include "link/hub/wire.h"

namespace hub {

struct NetMode {
    enum class Kind { Off, Host, Join };
    Kind What = Kind::Off;
    std::string Host;                    // join: where the hub is
    std::uint16_t Port = HubDefaultPort; // host: where it listens; join: where it is
    bool operator==(const NetMode&) const = default;
};

// False, with the reason in `message`, for anything else (an empty host, a port that is not
// 1..65535).
bool ParseNetMode(const std::string& value, NetMode& mode, std::string& message);

// A UDP port 1..65535 written in decimal; false for anything else.
bool ParsePort(const std::string& text, std::uint16_t& port);

} // namespace hub
