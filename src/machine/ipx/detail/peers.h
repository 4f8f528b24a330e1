// The stations a network without multicast is played with (--ipx peers:HOST[:PORT],...): each
// datagram goes by unicast to every one of them. The list names stations the player knows of;
// a station that sends us a datagram that opens correctly is added, so that of every two
// stations one listing the other is enough (a newcomer lists those already there).
#pragma once

#include <cstdint>
#include <string>

namespace machine::detail {

struct IpxPeer {
    std::uint32_t Address = 0; // IPv4, high byte first as a number
    std::uint16_t Port = 0;    // 0: the game's socket number
    bool operator==(const IpxPeer&) const = default;
};

// Room for sixteen stations with a second address each: what a full game can need.
constexpr int IpxMaxPeers = 32;

class IpxPeerList {
  public:
    // False when `peer` is already there (same address and port) or the list is full.
    bool Add(const IpxPeer& peer);
    bool Has(const IpxPeer& peer) const;
    int Count() const { return Used; }
    const IpxPeer& operator[](int k) const { return Peers[k]; }
    void Clear() { Used = 0; }

  private:
    IpxPeer Peers[IpxMaxPeers];
    int Used = 0;
};

// Whether an --ipx value asks for peers ("peers:..."); the list is what follows the colon.
bool IpxIsPeersOption(const std::string& value);

// Reads the list after "peers:": HOST[:PORT] entries separated by commas, HOST a dotted IPv4
// address or a name the host resolves to one, PORT 1..65535 (without it, the game's socket).
// False with the reason in `message`: an empty list or entry, a bad port, a name that does
// not resolve, more than IpxMaxPeers entries.
bool IpxParsePeers(const std::string& list, IpxPeerList& out, std::string& message);

// A UDP socket for unicast on port `socket` of every address of this host (0: a free one,
// stored back): -1 when it cannot be had, with what failed in `why`. Unlike the group's socket
// it is not shared: a second station on one host address would take the first one's datagrams.
int IpxOpenPeerSocket(std::uint16_t& socket, const char*& why);

// Sends `data` to every peer, the game's socket standing for a peer's missing port. One the
// host cannot take is lost, as on a real network.
void IpxSendToPeers(int fd, const IpxPeerList& peers, std::uint16_t socket, const std::uint8_t* data,
                    std::size_t size);

} // namespace machine::detail
