/*
 * Turns the text of the --ipx option into the list of network interfaces a station uses.
 * IpxParseOption only reads the text, IpxChooseInterfaces applies it to the interfaces that are up
 * at that moment, and IpxCheckOption tests a value and explains a refusal. Addresses are held in
 * host byte order throughout.
 */
#include "machine/ipx/detail/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "machine/ipx/detail/peers.h"
#include "machine/ipx/ipx.h"

namespace machine::detail {

namespace {

// Calls `take` for every IPv4 address of an interface that is up.
template <typename Take> void ForEachUpInterface(Take take) {
    ifaddrs* list = nullptr;
    // On failure take is never called, so callers see a machine without interfaces.
    if (getifaddrs(&list) != 0) return;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const unsigned index = if_nametoindex(a->ifa_name);
        if (index == 0) continue;
        sockaddr_in in{};
        std::memcpy(&in, a->ifa_addr, sizeof in);
        take(index, ntohl(in.sin_addr.s_addr), a->ifa_flags, a->ifa_name);
    }
    freeifaddrs(list);
}

bool HasAddress(std::uint32_t address) {
    bool found = false;
    ForEachUpInterface(
        [&](unsigned, std::uint32_t a, unsigned, const char*) { found = found || a == address; });
    return found;
}

} // namespace

bool IpxParseOption(const std::string& value, bool& off, bool& oneAddress, std::uint32_t& address,
                    std::string& message) {
    off = value == "off";
    oneAddress = false;
    address = 0;
    if (off || value == "lan") return true;
    if (value.rfind("lan:", 0) == 0) {
        const std::string text = value.substr(4);
        in_addr a{};
        if (inet_pton(AF_INET, text.c_str(), &a) == 1) {
            oneAddress = true;
            address = ntohl(a.s_addr);
            return true;
        }
        message = "--ipx lan:ADDRESS needs an IPv4 address such as 192.168.1.20, not '" + text + "'";
        return false;
    }
    message = "--ipx takes lan, lan:ADDRESS, peers:HOST[:PORT],... or off, not '" + value + "'";
    return false;
}

int IpxChooseInterfaces(const std::string& option, IpxInterface out[IpxMaxInterfaces]) {
    bool off = false, one = false;
    std::uint32_t wanted = 0;
    std::string ignored;
    if (!IpxParseOption(option, off, one, wanted, ignored) || off) return 0;
    int count = 0;
    IpxInterface loopback;
    auto add = [&](unsigned index, std::uint32_t address, const char* name) {
        // An interface with several addresses is reported once for each; the first one stays.
        for (int k = 0; k < count; ++k)
            if (out[k].Index == index) return; // one address per interface is enough
        if (count < IpxMaxInterfaces) out[count++] = IpxInterface{index, address, name};
    };
    ForEachUpInterface([&](unsigned index, std::uint32_t address, unsigned flags, const char* name) {
        if (one) {
            // A named address is taken as it is, loopback included, without asking for multicast
            // or a carrier. If no interface has it the count stays 0, as the loopback fallback is
            // only for plain lan.
            if (address == wanted) add(index, address, name);
        } else if (flags & IFF_LOOPBACK) {
            if (loopback.Index == 0) loopback = IpxInterface{index, address, name};
        } else if ((flags & IFF_MULTICAST) && (flags & IFF_RUNNING)) {
            // Only links with a carrier: an idle bridge or an unplugged cable leads nowhere.
            add(index, address, name);
        }
    });
    // A machine on no network still plays with itself: its instances meet on the loopback.
    if (!one && count == 0 && loopback.Index != 0) out[count++] = loopback;
    return count;
}

} // namespace machine::detail

namespace machine {

bool IpxCheckOption(const std::string& value, std::string& message) {
    // Peers lists must be sorted out first, because IpxParseOption refuses them. The six
    // characters cut off are the prefix "peers:".
    if (detail::IpxIsPeersOption(value)) {
        detail::IpxPeerList peers;
        return detail::IpxParsePeers(value.substr(6), peers, message);
    }
    bool off = false, one = false;
    std::uint32_t address = 0;
    if (!detail::IpxParseOption(value, off, one, address, message)) return false;
    // Parsing proves only that the address is well formed, so its presence on this machine is
    // checked here. Plain lan passes even when no interface is up.
    if (one && !detail::HasAddress(address)) {
        message = "--ipx " + value + ": no network interface of this machine that is up has that address";
        return false;
    }
    return true;
}

} // namespace machine
