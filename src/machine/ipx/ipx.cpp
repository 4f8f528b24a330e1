// The IPX stand-in over UDP. The game's socket number is the UDP port; every station binds
// the one multicast group on that port (several instances on one host share it), joins it on
// the interfaces it uses and sends each packet once through each of them, looped back through
// the first so that it hears itself and the other instances of its host. Where the network
// has no multicast (--ipx peers:) it sends each packet to a list of stations instead and
// hears itself directly. The README says why a group rather than broadcasts, and why every
// packet wakes a waiting station.
#include "machine/ipx/ipx.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "machine/detail/parts.h"
#include "machine/ipx/detail/arrivals.h"
#include "machine/ipx/detail/envelope.h"
#include "machine/ipx/detail/interfaces.h"
#include "machine/ipx/detail/peers.h"
#include "machine/ipx/detail/ipx.h"
#include "machine/ipx/detail/notes.h"
#include "machine/ipx/detail/resend.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/pc/video.h"

namespace machine {

namespace {

struct StationRecord {
    bool NodeDrawn = false;
    std::uint8_t Node[6] = {};
    std::uint32_t Sequence = 0;
    int Fd = -1;
    std::uint16_t Socket = 0;
    detail::IpxInterface Interfaces[detail::IpxMaxInterfaces];
    int InterfaceCount = 0;
    detail::IpxDuplicateFilter Heard;
    detail::IpxArrivalQueue Waiting;
    // With --ipx peers: the stations datagrams go to instead of the group.
    bool ToPeers = false;
    detail::IpxPeerList Peers;
    std::uint32_t KeptTo = 0;   // the game this station keeps to (0: none)
    std::uint32_t LastGame = 0; // the game of the packet handed over last
    detail::IpxResend Resend; // what the segment lost, asked for and sent again
    detail::IpxNoteQueue Notes;
};

StationRecord Station;

// Window events are taken in at least this often while a station waits for a packet.
constexpr std::uint64_t IntakeStepMicros = 5000;
// What one intake reads at most, so that a flood on the port cannot hold the game up.
constexpr int IntakeBurst = 1024;

const std::uint8_t* OwnNode() {
    if (!Station.NodeDrawn) {
        std::random_device source;
        for (int k = 0; k < 6; k += 2) {
            const unsigned r = source();
            Station.Node[k] = static_cast<std::uint8_t>(r);
            Station.Node[k + 1] = static_cast<std::uint8_t>(r >> 8);
        }
        // Locally administered (bit 1), one station rather than a group (bit 0).
        Station.Node[0] = static_cast<std::uint8_t>((Station.Node[0] | 0x02) & ~0x01);
        Station.NodeDrawn = true;
    }
    return Station.Node;
}

bool SetOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

void Refuse(std::uint16_t socket, const char* what) {
    std::fprintf(stderr, "drellvane: IPX socket %u cannot be opened: %s (%s)\n", socket, what,
                 std::strerror(errno));
}

bool UsedInterface(unsigned index) {
    for (int k = 0; k < Station.InterfaceCount; ++k)
        if (Station.Interfaces[k].Index == index) return true;
    return false;
}

// A station that reached us is one to send to, though our list did not name it.
void LearnPeer(const sockaddr_in& from) {
    detail::IpxPeer peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    if (peer.Port == Station.Socket) peer.Port = 0; // as the list writes the game's socket
    Station.Peers.Add(peer);
}

void SendThrough(int k, const std::uint8_t* data, std::size_t size);

// One datagram out to every peer of --ipx peers:, or through each of the station's interfaces:
// the same bytes on each of them. The stations of this host hear the first one's loop-back;
// more copies of it would only be dropped again, one per station per interface.
void SendAll(const std::uint8_t* data, std::size_t size, void*) {
    if (Station.ToPeers) {
        detail::IpxSendToPeers(Station.Fd, Station.Peers, Station.Socket, data, size);
        return;
    }
    for (int k = 0; k < Station.InterfaceCount; ++k) {
        if (k == 1) SetOption(Station.Fd, IPPROTO_IP, IP_MULTICAST_LOOP, 0);
        SendThrough(k, data, size);
    }
    if (Station.InterfaceCount > 1) SetOption(Station.Fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1);
}

void Deliver(const std::uint8_t packet[33], std::uint32_t game, void*) {
    Station.Waiting.Push(packet, game);
}

void Tend() {
    if (Station.Fd >= 0) Station.Resend.Tend(RealTimeMicros(), Deliver, nullptr);
}

// Reads what the host has received for us, without waiting, a batch at a time, then does
// what recovering lost packets asks for by now.
void Intake() {
    if (Station.Fd < 0) return;
    struct AtEnd {
        ~AtEnd() { Tend(); }
    } tend;
    constexpr int Batch = 32;
    struct Slot {
        std::uint8_t Data[256];
        sockaddr_in From;
        alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec Io;
    };
    static Slot slots[Batch];
    static mmsghdr messages[Batch];
    // Whatever is read may go to the game at once, with all that is held behind holes; a
    // batch's room more is left for the station's own packets, which it takes as it sends.
    static_assert(detail::IpxArrivalQueue::Room >= detail::IpxResend::Line + 2 * Batch);
    for (int taken = 0; taken < IntakeBurst;) {
        if (Station.Waiting.Count() + Station.Resend.Held() + 2 * Batch > detail::IpxArrivalQueue::Room)
            return;
        for (int k = 0; k < Batch; ++k) {
            slots[k].Io = iovec{slots[k].Data, sizeof slots[k].Data};
            msghdr& m = messages[k].msg_hdr;
            m = msghdr{};
            m.msg_name = &slots[k].From;
            m.msg_namelen = sizeof slots[k].From;
            m.msg_iov = &slots[k].Io;
            m.msg_iovlen = 1;
            m.msg_control = slots[k].Control;
            m.msg_controllen = sizeof slots[k].Control;
        }
        const int got = recvmmsg(Station.Fd, messages, Batch, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            if (errno == EINTR) continue;
            return; // nothing more (or an error the next send will show)
        }
        for (int k = 0; k < got; ++k) {
            msghdr& message = messages[k].msg_hdr;
            const std::uint8_t* data = slots[k].Data;
            const std::size_t size = messages[k].msg_len;
            // Only what came in on one of our interfaces: with lan:ADDRESS that is the one.
            // Peers come by whatever route the host has to them.
            bool ours = true;
            for (cmsghdr* c = Station.ToPeers ? nullptr : CMSG_FIRSTHDR(&message); c;
                 c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    ours = UsedInterface(static_cast<unsigned>(info.ipi_ifindex));
                }
            // A datagram longer than the buffer is cut; its true length is not ours anyway.
            if (!ours || (message.msg_flags & MSG_TRUNC)) continue;
            if (detail::IpxTakeDatagram(data, size) && Station.ToPeers &&
                message.msg_namelen == sizeof(sockaddr_in))
                LearnPeer(slots[k].From);
        }
        taken += got;
        if (got < Batch) return;
    }
}

// A socket bound to the group on port `socket` (0: a free one, stored back) and in the group
// on the station's interfaces; those that cannot join are dropped from the station's list.
// -1 when it cannot be had, with what failed in `why`.
int OpenGroupSocket(std::uint16_t& socket, const char*& why) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = "no UDP socket";
        return -1;
    }
    // Every instance on this host binds the same port and each gets its own copy of what
    // the group receives.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#if !defined(__linux__) && defined(SO_REUSEPORT)
    SetOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
#endif
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(socket);
    bound.sin_addr.s_addr = htonl(detail::IpxGroup); // only the group's datagrams
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        why = "the port cannot be bound";
        close(fd);
        return -1;
    }
    if (socket == 0) {
        socklen_t size = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        socket = ntohs(bound.sin_port);
    }
#ifdef IP_MULTICAST_ALL
    // Only the memberships of this socket, not every group some other program joined.
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);
#endif
    int joined = 0;
    for (int k = 0; k < Station.InterfaceCount; ++k) {
        ip_mreqn join{};
        join.imr_multiaddr.s_addr = htonl(detail::IpxGroup);
        join.imr_address.s_addr = htonl(Station.Interfaces[k].Address);
        join.imr_ifindex = static_cast<int>(Station.Interfaces[k].Index);
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0)
            Station.Interfaces[joined++] = Station.Interfaces[k];
    }
    Station.InterfaceCount = joined;
    if (joined == 0) {
        why = "the multicast group cannot be joined";
        close(fd);
        return -1;
    }
    return fd;
}

// One datagram to the group out through interface k of the station. One the host cannot take
// is lost, as on a real network.
void SendThrough(int k, const std::uint8_t* data, std::size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(Station.Socket);
    to.sin_addr.s_addr = htonl(detail::IpxGroup);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec io{const_cast<std::uint8_t*>(data), size};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(Station.Interfaces[k].Index);
    info.ipi_spec_dst.s_addr = htonl(Station.Interfaces[k].Address);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    while (sendmsg(Station.Fd, &message, 0) < 0 && errno == EINTR) {
    }
}

// The socket of --ipx peers:, with the list read afresh (names resolve now as they do now).
std::uint8_t OpenPeerSocket(std::uint16_t& socket) {
    std::string message;
    if (!detail::IpxParsePeers(Options.Ipx.substr(6), Station.Peers, message)) {
        errno = EINVAL;
        Refuse(socket, message.c_str());
        return 0xFE;
    }
    const char* why = nullptr;
    const int fd = detail::IpxOpenPeerSocket(socket, why);
    if (fd < 0) {
        Refuse(socket, why);
        return 0xFE;
    }
    // The game's own socket written out is the same peer as the one left to it.
    detail::IpxPeerList named = Station.Peers;
    Station.Peers.Clear();
    for (int k = 0; k < named.Count(); ++k)
        Station.Peers.Add({named[k].Address, named[k].Port == socket ? std::uint16_t{0} : named[k].Port});
    SetOption(fd, SOL_SOCKET, SO_RCVBUF, 1 << 20);
    timeval limit{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    Station.Fd = fd;
    Station.Socket = socket;
    Station.Heard.Clear();
    Station.Waiting.Clear();
    Station.Resend.Start(OwnNode(), socket, SendAll, nullptr);
    return 0;
}

} // namespace

namespace detail {

bool IpxTakeDatagram(const std::uint8_t* data, std::size_t size) {
    if (Station.Fd < 0) return false;
    IpxRequest request;
    if (IpxOpenRequest(data, size, Station.Socket, request)) {
        Station.Resend.Asked(request, RealTimeMicros());
        return true;
    }
    IpxNote note;
    if (IpxOpenNote(data, size, Station.Socket, note)) {
        if (std::memcmp(note.Sender, OwnNode(), 6) != 0 && IpxGameAdmits(Station.KeptTo, note.Game))
            Station.Notes.Push(note);
        return true;
    }
    IpxDatagram d;
    if (!IpxOpen(data, size, Station.Socket, OwnNode(), d)) return false;
    // Another game's packets do not even count as heard: they are that game's business.
    if (!IpxGameAdmits(Station.KeptTo, d.Game)) return true;
    if (!Station.Heard.FirstTime(d.Sender, d.Sequence)) return true;
    Station.Resend.Heard(d.Sender, d.Sequence, d.Packet, d.Game, RealTimeMicros(), Deliver, nullptr);
    return true;
}

std::uint64_t IpxAnswersSent() {
    return Station.Resend.Answers();
}

void IpxIntake() {
    Intake();
}

void IpxStop() {
    if (Station.Fd >= 0) close(Station.Fd);
    // A closed socket has no listens left: what waited for it is gone with it.
    Station.Waiting.Clear();
    Station.Notes.Clear();
    Station.Resend.Clear();
    Station.Fd = -1;
    Station.Socket = 0;
    Station.InterfaceCount = 0;
}

void IpxNewInstance() {
    IpxStop();
    Station.NodeDrawn = false;
    Station.Sequence = 0;
    Station.KeptTo = 0;
    Station.Heard.Clear();
    Station.Waiting.Clear();
}

} // namespace detail

bool IpxInstalled() {
    if (Options.Ipx == "off") return false;
    if (detail::IpxIsPeersOption(Options.Ipx)) {
        std::string ignored;
        detail::IpxPeerList peers;
        return detail::IpxParsePeers(Options.Ipx.substr(6), peers, ignored);
    }
    detail::IpxInterface found[detail::IpxMaxInterfaces];
    return detail::IpxChooseInterfaces(Options.Ipx, found) > 0;
}

void IpxGetAddress(std::uint8_t address[10]) {
    std::memset(address, 0, 4); // network 0: this network, the only one a segment has
    std::memcpy(address + 4, OwnNode(), 6);
}

std::uint8_t IpxOpenSocket(std::uint16_t& socket) {
    if (Station.Fd >= 0) return socket == Station.Socket ? 0xFF : 0xFE;
    OwnNode();
    Station.ToPeers = detail::IpxIsPeersOption(Options.Ipx);
    if (Station.ToPeers) return OpenPeerSocket(socket);
    Station.InterfaceCount = detail::IpxChooseInterfaces(Options.Ipx, Station.Interfaces);
    if (Station.InterfaceCount == 0) {
        errno = ENETDOWN;
        Refuse(socket, "no network interface is up");
        return 0xFE;
    }
    const char* why = nullptr;
    const int fd = OpenGroupSocket(socket, why);
    if (fd < 0) {
        Refuse(socket, why);
        return 0xFE;
    }
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_TTL, 1);
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 1);
    SetOption(fd, IPPROTO_IP, IP_PKTINFO, 1);
    // Sixteen stations in a ring send in bursts; a roomy host buffer rides them out.
    SetOption(fd, SOL_SOCKET, SO_RCVBUF, 1 << 20);
    // A send never waits long: a packet the host cannot take is lost, as on a real network.
    timeval limit{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    Station.Fd = fd;
    Station.Socket = socket;
    Station.Heard.Clear();
    Station.Waiting.Clear();
    Station.Resend.Start(OwnNode(), socket, SendAll, nullptr);
    return 0;
}

void IpxCloseSocket(std::uint16_t socket) {
    if (Station.Fd >= 0 && socket == Station.Socket) detail::IpxStop();
}

void IpxSendPacket(const std::uint8_t packet[IpxPacketBytes]) {
    if (Station.Fd < 0) return;
    std::uint8_t wire[detail::IpxDatagramBytes];
    detail::IpxSeal(OwnNode(), Station.KeptTo, ++Station.Sequence, packet, wire);
    wire[detail::IpxEnvelopeBytes + detail::IpxLengthAt] = 0; // the driver fills the length
    wire[detail::IpxEnvelopeBytes + detail::IpxLengthAt + 1] = IpxPacketBytes;
    // The station hears its own packet at once, after what the host already holds for it:
    // a loop-back the host drops must not take it from the station (its loop-back, or the copy
    // a peers list naming the station sends back, is a double).
    Intake();
    detail::IpxTakeDatagram(wire, sizeof wire);
    Station.Resend.Sent(Station.Sequence, wire, sizeof wire, RealTimeMicros());
    SendAll(wire, sizeof wire, nullptr);
}

// What waits is older than anything the host still holds, so it is handed over without
// asking the host first; a reader that takes a burst one by one asks once per burst.
bool IpxReceivePacket(std::uint8_t packet[IpxPacketBytes]) {
    if (Station.Waiting.Count() == 0) Intake();
    return Station.Waiting.Pop(packet, &Station.LastGame);
}

std::uint32_t IpxLastPacketGame() {
    return Station.LastGame;
}

void IpxKeepToGame(std::uint32_t game) {
    Station.KeptTo = game;
    Station.Waiting.KeepToGame(game);
}

bool IpxPacketWaiting() {
    if (Station.Waiting.Count() == 0) Intake();
    return Station.Waiting.Count() > 0;
}

void IpxDiscardWaiting() {
    Intake();
    Station.Resend.DropHeld();
    Station.Waiting.Clear();
    Station.Notes.Clear();
}

void IpxSendNote(const std::uint8_t* data, std::size_t size) {
    if (Station.Fd < 0 || size == 0) return;
    std::uint8_t wire[detail::IpxNoteDatagramMost];
    const std::size_t n = detail::IpxSealNote(OwnNode(), Station.KeptTo, Station.Socket, data, size, wire);
    SendAll(wire, n, nullptr);
}

bool IpxReceiveNote(IpxNote& note) {
    if (Station.Notes.Count() == 0) Intake();
    return Station.Notes.Pop(note);
}

std::uint64_t IpxPacketsDropped() {
    return Station.Waiting.Dropped();
}

void IpxWaitPacket(std::uint64_t untilMicros) {
    // The screen keeps being shown as the monitor would: once a retrace while the wait lasts.
    std::uint32_t shown = RetraceCount();
    // A note that comes in the wait ends it too (one that already waited does not: nobody
    // may be reading them).
    const int notes = Station.Notes.Count();
    for (;;) {
        TakeInAll();
        Intake();
        if (Station.Waiting.Count() > 0 || Station.Notes.Count() > notes) return;
        const std::uint64_t now = TimeMicros();
        if (now >= untilMicros) return;
        if (Station.Fd < 0 && VirtualTime()) {
            AdvanceVirtualTime(untilMicros - now); // nothing can arrive
            return;
        }
        std::uint64_t step = untilMicros - now < IntakeStepMicros ? untilMicros - now : IntakeStepMicros;
        // Asking again for a lost packet falls due in the wait too.
        const std::uint64_t real = RealTimeMicros(), due = Station.Resend.NextDue();
        if (Station.Fd >= 0 && due < real + step) step = due > real ? due - real : 1;
        const std::uint64_t realBefore = RealTimeMicros();
        const timespec span{0, static_cast<long>(step * 1000)};
        // Every packet on the socket wakes the station, whoever sent it.
        pollfd watch{Station.Fd, POLLIN, 0};
        ppoll(&watch, Station.Fd >= 0 ? 1 : 0, &span, nullptr);
        if (InWindow() && RetraceCount() != shown) {
            shown = RetraceCount();
            detail::WindowPresent();
        }
        if (VirtualTime()) {
            const std::uint64_t waited = RealTimeMicros() - realBefore;
            AdvanceVirtualTime(waited < untilMicros - now ? waited : untilMicros - now);
        }
    }
}

} // namespace machine
