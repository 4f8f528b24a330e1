// What stands behind a COM port: the option value taken apart, checked, and made into a line.
#include "machine/serial/detail/comline.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "machine/net/detail/tcp.h"
#include "machine/serial/detail/comline_kinds.h"
#include "machine/serial/ports.h"

namespace machine {

namespace detail {

namespace {

// Works on its own copy, so the caller's text keeps its case. The cast to unsigned char is needed
// because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Writes port only on success; key serves just to name the setting in the message.
bool ParsePortNumber(const std::string& key, const std::string& text, std::uint16_t& port,
                     std::string& error) {
    char* end = nullptr;
    // Empty text never reaches strtol, so end is still null then, and the test below must ask
    // text.empty() before it reads *end. "80a" stops at the 'a' and is refused; a number too big
    // for long comes back as the largest or smallest long and fails the range check.
    const long n = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 65535) {
        error = key + " needs a TCP port number 1 to 65535, not '" + text + "'";
        return false;
    }
    port = static_cast<std::uint16_t>(n);
    return true;
}

const char* const Forms = "\"nullmodem port:P [bind:ADDRESS]\", \"nullmodem server:HOST port:P\", "
                          "\"direct realport:DEVICE\", pty, \"modem listenport:P [bind:ADDRESS]\" or none";

} // namespace

// The first word picks the kind, and the KEY:VALUE words after it fill the fields that kind
// allows: "nullmodem server:box port:5000" gives NullModem, Server "box" and Port 5000. out is
// reset first and filled as words are read, so after a false return it may be half filled and must
// not be used.
bool ParseComSetting(const std::string& setting, ComSetting& out, std::string& error) {
    out = ComSetting{};
    std::istringstream words(setting);
    std::string kind;
    // Extraction skips white space, so a setting of blanks alone fails here just like an empty
    // one.
    if (!(words >> kind)) {
        error = "is empty; use " + std::string(Forms);
        return false;
    }
    kind = Lower(kind);
    if (kind == "nullmodem")
        out.Type = ComSetting::Kind::NullModem;
    else if (kind == "direct")
        out.Type = ComSetting::Kind::Direct;
    else if (kind == "pty")
        out.Type = ComSetting::Kind::Pty;
    else if (kind == "modem")
        out.Type = ComSetting::Kind::Modem;
    else if (kind == "none" || kind == "disabled")
        out.Type = ComSetting::Kind::Nothing;
    else {
        error = "'" + kind + "' is not a kind of line; use " + Forms;
        return false;
    }

    // Flags, not field values, record what was given, so repeats and omissions show up whatever
    // the defaults are. port and listenport can share sawPort because no kind accepts both.
    bool sawPort = false, sawServer = false, sawTransparent = false, sawDevice = false, sawBind = false;
    std::string word;
    while (words >> word) {
        // Only the first colon splits the word, so "bind:::1" gives key "bind" and value "::1". An
        // empty value passes here and is left to the key's own branch.
        const auto colon = word.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "'" + word + "' should be KEY:VALUE";
            return false;
        }
        // The value keeps its case, since device paths depend on it.
        const std::string key = Lower(word.substr(0, colon));
        const std::string value = word.substr(colon + 1);
        auto once = [&](bool& seen) {
            if (seen) {
                error = key + " is given twice";
                return false;
            }
            seen = true;
            return true;
        };
        // Each branch tests the kind along with the key, so a key of another kind drops to the
        // final else. pty and none have no branch and so refuse every key.
        const bool nullModem = out.Type == ComSetting::Kind::NullModem;
        if (nullModem && key == "port") {
            if (!once(sawPort) || !ParsePortNumber(key, value, out.Port, error)) return false;
        } else if (out.Type == ComSetting::Kind::Modem && key == "listenport") {
            if (!once(sawPort) || !ParsePortNumber(key, value, out.Port, error)) return false;
        } else if (nullModem && key == "server") {
            if (!once(sawServer)) return false;
            if (value.empty()) {
                error = "server needs a host name or address";
                return false;
            }
            out.Server = value;
        } else if ((nullModem || out.Type == ComSetting::Kind::Modem) && key == "bind") {
            if (!once(sawBind)) return false;
            if (!tcp::IsNumericAddress(value)) {
                error = "bind needs an address of this machine as numbers (such as 127.0.0.1 or ::1), not '" +
                        value + "'";
                return false;
            }
            out.Bind = value;
        } else if (nullModem && key == "transparent") {
            if (!once(sawTransparent)) return false;
            if (value != "0" && value != "1") {
                error = "transparent takes 0 or 1, not '" + value + "'";
                return false;
            }
            out.Transparent = value == "1";
        } else if (out.Type == ComSetting::Kind::Direct && key == "realport") {
            if (!once(sawDevice)) return false;
            if (value.empty()) {
                error = "realport needs a device, such as ttyUSB0 or /dev/ttyS0";
                return false;
            }
            // A bare name is a device of /dev, as the ports are listed there.
            out.Device = value.find('/') == std::string::npos ? "/dev/" + value : value;
        } else {
            error = "'" + key + "' is not a setting of " + kind;
            return false;
        }
    }
    // Rules between settings wait until all words are read, because the words may come in any
    // order.
    if (out.Type == ComSetting::Kind::NullModem && !sawPort) {
        error = "nullmodem needs port:P (and server:HOST to connect rather than wait)";
        return false;
    }
    if (sawBind && !out.Server.empty()) {
        error = "bind is for the side that waits, not with server:HOST";
        return false;
    }
    // A modem without listenport is accepted; only bind makes the port necessary.
    if (sawBind && out.Type == ComSetting::Kind::Modem && !sawPort) {
        error = "bind needs listenport:P (the modem listens only then)";
        return false;
    }
    if (out.Type == ComSetting::Kind::Direct && !sawDevice) {
        error = "direct needs realport:DEVICE, such as realport:ttyUSB0";
        return false;
    }
    return true;
}

// Checks the text only and makes no line, so a setting that passes can still fail in MakeComLine.
bool CheckComSetting(const std::string& setting, std::string& error) {
    ComSetting parsed;
    return ParseComSetting(setting, parsed, error);
}

// Returns null with error set if the setting does not parse. The port number matters only to the
// pty line and the message at the end.
std::unique_ptr<ComLine> MakeComLine(int port, const std::string& setting, std::string& error) {
    ComSetting parsed;
    if (!ParseComSetting(setting, parsed, error)) return nullptr;
    switch (parsed.Type) {
    case ComSetting::Kind::NullModem: return MakeNullModemLine(parsed, error);
    case ComSetting::Kind::Modem: return MakeModemLine(parsed, error);
    case ComSetting::Kind::Pty: return MakePtyLine(port, error);
    case ComSetting::Kind::Direct: return MakeDeviceLine(parsed, error);
    case ComSetting::Kind::Nothing: break;
    }
    // "none" ends here with a null line too; ComOptionIsNothing tells that choice apart from a
    // failure.
    error = "nothing stands behind COM" + std::to_string(port);
    return nullptr;
}

} // namespace detail

bool CheckComOption(const std::string& setting, std::string& error) {
    return detail::CheckComSetting(setting, error);
}

// A setting that does not parse, the empty one included, gives false and its message is dropped;
// CheckComOption reports the reason.
bool ComOptionIsNothing(const std::string& setting) {
    detail::ComSetting parsed;
    std::string ignored;
    return detail::ParseComSetting(setting, parsed, ignored) &&
           parsed.Type == detail::ComSetting::Kind::Nothing;
}

} // namespace machine
