/*
 * Carries the game's datagrams to a fixed list of hosts instead of a group. IpxParsePeers turns
 * the option's text into addresses and ports, resolving names on the way, IpxOpenPeerSocket opens
 * the UDP socket, and IpxSendToPeers sends one copy to each entry. The list holds addresses and
 * ports in host byte order; they are turned into network order just before sending. Port 0 in an
 * entry means that none was given.
 */
#include "machine/ipx/detail/peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace machine::detail {

namespace {

bool Resolve(const std::string& host, std::uint32_t& address) {
    in_addr a{};
    // A dotted address is taken as it stands, so it needs no name lookup.
    if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
        address = ntohl(a.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    sockaddr_in in{};
    // The hints ask for AF_INET alone, so the result is a sockaddr_in. The first address found is
    // the one used.
    std::memcpy(&in, found->ai_addr, sizeof in);
    address = ntohl(in.sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool ReadEntry(const std::string& entry, IpxPeer& peer, std::string& message) {
    std::string host = entry;
    peer.Port = 0;
    const std::size_t colon = entry.rfind(':');
    if (colon != std::string::npos) {
        host = entry.substr(0, colon);
        const std::string port = entry.substr(colon + 1);
        char* end = nullptr;
        // An empty port leaves `end` null, so port.empty() has to be tested before *end below. For
        // "host:70000" n is 70000 and the entry is refused.
        const long n = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || n < 1 || n > 65535) {
            message = "--ipx peers: '" + entry + "' needs a port from 1 to 65535 after the colon";
            return false;
        }
        peer.Port = static_cast<std::uint16_t>(n);
    }
    if (host.empty()) {
        message = "--ipx peers: '" + entry + "' names no host";
        return false;
    }
    if (!Resolve(host, peer.Address)) {
        message =
            "--ipx peers: '" + host + "' is neither an IPv4 address nor a name this machine can resolve";
        return false;
    }
    return true;
}

} // namespace

bool IpxPeerList::Add(const IpxPeer& peer) {
    if (Has(peer) || Used == IpxMaxPeers) return false;
    Peers[Used++] = peer;
    return true;
}

bool IpxPeerList::Has(const IpxPeer& peer) const {
    for (int k = 0; k < Used; ++k)
        if (Peers[k] == peer) return true;
    return false;
}

bool IpxIsPeersOption(const std::string& value) {
    return value.rfind("peers:", 0) == 0;
}

bool IpxParsePeers(const std::string& list, IpxPeerList& out, std::string& message) {
    // Entries are added as they are read, so after a failure `out` still holds those before the
    // bad one.
    out.Clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = list.find(',', at);
        const std::string entry =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Catches an empty list, "a,,b" and a trailing comma, after which `at` equals the list's
        // length and substr gives an empty string.
        if (entry.empty()) {
            message = "--ipx peers: needs HOST[:PORT] entries separated by commas, not '" + list + "'";
            return false;
        }
        IpxPeer peer;
        if (!ReadEntry(entry, peer, message)) return false;
        // A repeated entry is passed over without an error. As Has is asked first, a failing Add
        // can only mean that the list is full.
        if (!out.Has(peer) && !out.Add(peer)) {
            message = "--ipx peers: more than " + std::to_string(IpxMaxPeers) + " entries";
            return false;
        }
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

int IpxOpenPeerSocket(std::uint16_t& socket, const char*& why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "no UDP socket";
        return -1;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(socket);
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        why = "the port cannot be bound";
        close(fd);
        return -1;
    }
#ifdef IP_MULTICAST_ALL
    // Bound to every address, it would otherwise take the group's datagrams whenever another
    // program of this host (a station with lan) is in the group.
    const int none = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &none, sizeof none);
#endif
    // With port 0 the host picks a free one at bind; it is read back so that the caller learns the
    // number.
    if (socket == 0) {
        socklen_t size = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        socket = ntohs(bound.sin_port);
    }
    return fd;
}

void IpxSendToPeers(int fd, const IpxPeerList& peers, std::uint16_t socket, const std::uint8_t* data,
                    std::size_t size) {
    for (int k = 0; k < peers.Count(); ++k) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // An entry without a port is reached on the game's own socket number, so that peer must
        // have the same one open.
        to.sin_port = htons(peers[k].Port != 0 ? peers[k].Port : socket);
        to.sin_addr.s_addr = htonl(peers[k].Address);
        // Only an interrupted call is tried again. Any other error loses this peer's copy, and the
        // loop goes on to the next peer.
        while (sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 &&
               errno == EINTR) {
        }
    }
}

} // namespace machine::detail
