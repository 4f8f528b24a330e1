/*
 * Turns the text of a network option into a mode, host and port. ParseNetMode tries the accepted
 * forms in turn and fills a local result. It copies that out only on success, so a failed parse
 * leaves the caller's mode as it was.
 */
#include "link/hub/netoption.h"

#include <cctype>

#include "link/hub/wire.h"

namespace hub {

bool ParsePort(const std::string& text, std::uint16_t& port) {
    // Five digits reach at most 99999, so n cannot overflow before the range test. Leading zeros
    // pass: 00080 is 80.
    if (text.empty() || text.size() > 5) return false;
    unsigned long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n < 1 || n > 65535) return false;
    port = static_cast<std::uint16_t>(n);
    return true;
}

bool ParseNetMode(const std::string& value, NetMode& mode, std::string& message) {
    NetMode m;
    const auto bad = [&](const std::string& why) {
        message = "--net " + value + ": " + why;
        return false;
    };
    const auto port = [&](const std::string& text) {
        return ParsePort(text, m.Port) ? true : bad("the port must be a number from 1 to 65535");
    };
    if (value == "off") {
        mode = m;
        return true;
    }
    if (value == "host" || value.rfind("host:", 0) == 0) {
        m.What = NetMode::Kind::Host;
        // A bare host keeps the default port, while a colon with nothing after it is refused as an
        // empty port.
        if (value.size() > 4 && !port(value.substr(5))) return false;
        mode = m;
        return true;
    }
    if (value.rfind("join:", 0) == 0) {
        m.What = NetMode::Kind::Join;
        std::string rest = value.substr(5);
        // Splits at the last colon, so a:b:80 leaves a:b as the host, which the character test
        // below rejects.
        if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
            if (!port(rest.substr(colon + 1))) return false;
            rest = rest.substr(0, colon);
        }
        if (rest.empty()) return bad("join needs the hub's address: join:HOST[:PORT]");
        for (const char c : rest)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
                return bad("the host must be a name or an IPv4 address");
        m.Host = rest;
        mode = m;
        return true;
    }
    return bad("use off, host[:PORT] or join:HOST[:PORT]");
}

} // namespace hub
