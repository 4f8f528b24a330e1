// HubLink over ENet. Each link is one ENet host with two channels; the slots of its peers are
// the places in the host's peer table. Every open link of the game's thread is listed, so that
// the machine's intake serves them all and its stop closes them; the list has a lock, as a
// link of a thread of its own is opened and closed on that thread (and is not listed).
//
// A closing side sends its reason plus one with ENet's disconnect, so that a disconnect
// carrying zero is one ENet made itself when the far side fell silent: a time-out. The side
// that closed hears of the end with zero too, so it keeps the reason it gave.
#include "machine/net/hub_link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/net/detail/hub_link.h"
#include "machine/net/detail/tcp.h"
#include "machine/pc/clock.h"
#include "machine/pc/video.h"

namespace machine {

namespace {

constexpr std::size_t ChannelCount = 2;
// What one serving takes at most, so that a flood on the port cannot hold the game up.
constexpr int ServeBurst = 1024;
// The waits look at the window at least this often.
constexpr std::uint64_t WaitStepMicros = 5000;
// A closing link waits this long at most for its peers to acknowledge.
constexpr std::uint32_t CloseMillis = 250;
// What a peer may hold of messages not yet delivered whole (ENet's own limit is 32 MB).
constexpr std::size_t WaitingDataMost = 64 * HubMessageMost;

bool Initialised() {
    static const bool ok = [] {
        const bool started = enet_initialize() == 0;
        enet_time_get(); // ENet notes its time base at the first reading: done here, once
        return started;
    }();
    return ok;
}

} // namespace

struct HubLink::State {
    HubLinkThread Thread = HubLinkThread::Game;
    ENetHost* Host = nullptr;
    HubTimeouts Timeouts;
    std::deque<HubEvent> Events;
    // Per slot: whether its Connected was given (only those are reported as gone), and the
    // reason this side gave when it closed the connection (its end carries none from ENet).
    std::vector<bool> Announced;
    std::vector<std::optional<std::uint32_t>> ClosedWith;
    struct HeardNote {
        std::uint32_t Note = 0; // ENet's time of the peer's last acknowledgement, as last seen
        std::uint64_t At = 0;   // real time (microseconds) when it last moved
    };
    std::vector<HeardNote> Heard;
    // Per slot of a listening link: since when (real time, microseconds) a connection has
    // been half made there, 0 for none.
    std::vector<std::uint64_t> HalfSince;
    std::uint64_t RefusedCount = 0;
    bool Connecting = false; // a connecting link (one slot) rather than a listening one
    // A connection waiting for its host's address.
    detail::tcp::Lookup Lookup;
    bool LookingUp = false;
    std::string Target; // HOST:PORT as asked for, for the messages
    std::uint16_t TargetPort = 0;
    std::uint32_t Hello = 0;
    std::uint64_t AttemptSince = 0; // when Connect was asked (real time, microseconds)
};

namespace {

std::mutex OpenLinksLock;

std::vector<HubLink::State*>& OpenLinks() {
    static std::vector<HubLink::State*> links;
    return links;
}

std::vector<HubLink::State*> OpenLinksNow() {
    const std::lock_guard<std::mutex> hold(OpenLinksLock);
    return OpenLinks();
}

void List(HubLink::State* s) {
    if (s->Thread != HubLinkThread::Game) return;
    const std::lock_guard<std::mutex> hold(OpenLinksLock);
    OpenLinks().push_back(s);
}

void Forget(HubLink::State* s) {
    if (s->Thread != HubLinkThread::Game) return;
    const std::lock_guard<std::mutex> hold(OpenLinksLock);
    auto& links = OpenLinks();
    links.erase(std::remove(links.begin(), links.end(), s), links.end());
}

int SlotOf(const HubLink::State& s, const ENetPeer* peer) {
    if (!s.Host || !peer || peer < s.Host->peers || peer >= s.Host->peers + s.Host->peerCount) return -1;
    return static_cast<int>(peer - s.Host->peers);
}

ENetPeer* PeerAt(const HubLink::State& s, int slot) {
    if (!s.Host || slot < 0 || static_cast<std::size_t>(slot) >= s.Host->peerCount) return nullptr;
    return &s.Host->peers[slot];
}

bool IsConnected(const HubLink::State& s, int slot) {
    const ENetPeer* p = PeerAt(s, slot);
    return p && p->state == ENET_PEER_STATE_CONNECTED && s.Announced[static_cast<std::size_t>(slot)];
}

void ApplyTimeouts(const HubLink::State& s, ENetPeer* peer) {
    // ENet gives up on unacknowledged data past the maximum always, past the minimum once
    // it has doubled its resend delay `limit` times: both at the one span here.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, s.Timeouts.DropMillis, s.Timeouts.DropMillis);
    enet_peer_ping_interval(peer, s.Timeouts.PingMillis);
}

ENetHost* MakeHost(const ENetAddress* at, std::size_t peers) {
    ENetHost* host = enet_host_create(at, peers, ChannelCount, 0, 0);
    if (!host) return nullptr;
    // Datagrams carry a checksum: one damaged or made up on the way is dropped whole.
    host->checksum = enet_crc32;
    host->maximumPacketSize = HubMessageMost;
    host->maximumWaitingData = WaitingDataMost;
    return host;
}

void Push(HubLink::State& s, HubEvent&& e) {
    s.Events.push_back(std::move(e));
}

void Fail(HubLink::State& s, const std::string& why) {
    HubEvent e;
    e.What = HubEvent::Kind::Failed;
    e.Peer = 0;
    e.Error = why;
    Push(s, std::move(e));
    s.LookingUp = false;
    s.Lookup.Cancel();
    if (s.Host) enet_peer_reset(&s.Host->peers[0]);
}

// The address of a connection waiting for it has come (or not): the connection begins.
void CheckLookup(HubLink::State& s) {
    if (!s.LookingUp) return;
    std::vector<detail::tcp::Address> found;
    std::string error;
    switch (s.Lookup.Check(found, error)) {
    case detail::tcp::Lookup::State::Busy:
        if (RealTimeMicros() - s.AttemptSince >= std::uint64_t{s.Timeouts.DropMillis} * 1000)
            Fail(s, "cannot find " + s.Target + ": no answer from the name service within " +
                        std::to_string(s.Timeouts.DropMillis) + " ms");
        return;
    case detail::tcp::Lookup::State::Failed: Fail(s, "cannot find " + s.Target + ": " + error); return;
    case detail::tcp::Lookup::State::Idle: Fail(s, "cannot find " + s.Target); return;
    case detail::tcp::Lookup::State::Done: break;
    }
    s.LookingUp = false;
    // ENet speaks IPv4 only.
    for (const detail::tcp::Address& a : found) {
        if (a.Storage.ss_family != AF_INET) continue;
        sockaddr_in in;
        std::memcpy(&in, &a.Storage, sizeof in);
        ENetAddress to;
        to.host = in.sin_addr.s_addr; // ENet keeps it in network order
        to.port = s.TargetPort;
        ENetPeer* peer = enet_host_connect(s.Host, &to, ChannelCount, s.Hello);
        if (!peer) {
            Fail(s, "cannot connect to " + s.Target + ": no connection can be started");
            return;
        }
        ApplyTimeouts(s, peer);
        enet_host_flush(s.Host);
        return;
    }
    Fail(s, "cannot connect to " + s.Target + ": it has no IPv4 address");
}

void Gone(HubLink::State& s, std::size_t k) {
    HubEvent e;
    e.Peer = static_cast<int>(k);
    if (s.ClosedWith[k]) {
        e.What = HubEvent::Kind::Disconnected;
        e.Reason = *s.ClosedWith[k];
        s.ClosedWith[k].reset();
    } else {
        e.What = HubEvent::Kind::TimedOut;
    }
    s.Announced[k] = false;
    Push(s, std::move(e));
}

void Take(HubLink::State& s, ENetEvent& ev) {
    const int slot = SlotOf(s, ev.peer);
    if (slot < 0) {
        if (ev.packet) enet_packet_destroy(ev.packet);
        return;
    }
    const std::size_t k = static_cast<std::size_t>(slot);
    HubEvent e;
    e.Peer = slot;
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        ApplyTimeouts(s, ev.peer);
        s.Announced[k] = true;
        s.ClosedWith[k].reset();
        s.Heard[k] = {ev.peer->lastReceiveTime, RealTimeMicros()};
        e.What = HubEvent::Kind::Connected;
        e.Hello = ev.data;
        Push(s, std::move(e));
        return;
    case ENET_EVENT_TYPE_RECEIVE: {
        ENetPacket* packet = ev.packet;
        const bool fits = packet && packet->dataLength > 0 && packet->dataLength <= HubMessageMost &&
                          ev.channelID < ChannelCount && s.Announced[k];
        if (fits) {
            e.What = HubEvent::Kind::Message;
            e.Channel = static_cast<HubChannel>(ev.channelID);
            e.Data.assign(packet->data, packet->data + packet->dataLength);
            Push(s, std::move(e));
        } else {
            ++s.RefusedCount;
        }
        if (packet) enet_packet_destroy(packet);
        return;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (!s.Announced[k]) {
            // Only a connection of ours that never stood is news: it could not be made.
            if (s.Connecting)
                Fail(s, "cannot connect to " + s.Target + ": no answer within " +
                            std::to_string(s.Timeouts.DropMillis) + " ms");
            return;
        }
        if (s.ClosedWith[k] || ev.data == 0) {
            Gone(s, k);
            return;
        }
        s.Announced[k] = false;
        e.What = HubEvent::Kind::Disconnected;
        e.Reason = ev.data - 1;
        Push(s, std::move(e));
        return;
    case ENET_EVENT_TYPE_NONE: return;
    }
}

// ENet sees a silent peer only when a resend falls due, up to half the time-out and more
// after it; here the time-out holds to the span set. ENet notes when an acknowledgement last
// came from each peer (it pings an idle one, so one living peer answers within the ping
// span): a peer whose note has not moved for the time-out is given up on, and so is a
// connection not made by then.
// A connection is half made as soon as one datagram asks for it (ENet answers at once and
// waits for the acknowledgement), so strangers with a few addresses, or made-up ones, could
// fill a listening link's table with them and keep every real player out until they time
// out. Past the last HalfMadeRoom free places the oldest half-made connections give way once
// they have waited HalfMadeGraceMicros: a real one is made within a round trip or two, a
// flood's waits for an answer that never comes.
constexpr std::size_t HalfMadeRoom = 8;
constexpr std::uint64_t HalfMadeGraceMicros = 1000000;

void MakeRoom(HubLink::State& s, std::uint64_t now) {
    std::size_t free = 0;
    for (std::size_t k = 0; k < s.Host->peerCount; ++k)
        free += s.Host->peers[k].state == ENET_PEER_STATE_DISCONNECTED;
    const std::size_t room = std::min(HalfMadeRoom, s.Host->peerCount / 2);
    while (free < room) {
        std::size_t oldest = s.Host->peerCount;
        for (std::size_t k = 0; k < s.Host->peerCount; ++k) {
            if (s.Host->peers[k].state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || s.Announced[k] ||
                s.HalfSince[k] == 0 || now - s.HalfSince[k] < HalfMadeGraceMicros)
                continue;
            if (oldest == s.Host->peerCount || s.HalfSince[k] < s.HalfSince[oldest]) oldest = k;
        }
        if (oldest == s.Host->peerCount) return;
        enet_peer_reset(&s.Host->peers[oldest]);
        s.HalfSince[oldest] = 0;
        ++free;
    }
}

void Watch(HubLink::State& s) {
    const std::uint64_t now = RealTimeMicros();
    const std::uint64_t limit = std::uint64_t{s.Timeouts.DropMillis} * 1000;
    if (!s.Connecting) MakeRoom(s, now);
    for (std::size_t k = 0; k < s.Host->peerCount; ++k) {
        ENetPeer* p = &s.Host->peers[k];
        if (p->state == ENET_PEER_STATE_DISCONNECTED) continue;
        if (!s.Announced[k]) {
            if (s.Connecting && now - s.AttemptSince >= limit) {
                Fail(s, "cannot connect to " + s.Target + ": no answer within " +
                            std::to_string(s.Timeouts.DropMillis) + " ms");
                return;
            }
            if (!s.Connecting) {
                // ENet would keep a half-made connection for up to half a minute.
                if (s.HalfSince[k] == 0) {
                    s.HalfSince[k] = now;
                } else if (now - s.HalfSince[k] >= limit) {
                    enet_peer_reset(p);
                    s.HalfSince[k] = 0;
                }
            }
            continue;
        }
        s.HalfSince[k] = 0;
        HubLink::State::HeardNote& h = s.Heard[k];
        if (p->lastReceiveTime != h.Note) {
            h.Note = p->lastReceiveTime;
            h.At = now;
        } else if (now - h.At >= limit) {
            enet_peer_reset(p);
            Gone(s, k);
        }
    }
}

void Serve(HubLink::State& s) {
    if (!s.Host) return;
    CheckLookup(s);
    if (!s.Host) return;
    Watch(s);
    for (int n = 0; n < ServeBurst && s.Events.size() < HubLink::EventsMost; ++n) {
        ENetEvent ev;
        const int rc = enet_host_service(s.Host, &ev, 0);
        if (rc == 0) break;
        if (rc > 0) Take(s, ev);
        // rc < 0: a datagram the socket could not hand over whole; it is gone, go on.
    }
    enet_host_flush(s.Host);
}

std::uint32_t Wire(std::uint32_t reason) {
    return reason == 0xFFFFFFFFu ? reason : reason + 1;
}

void CloseState(HubLink::State& s, std::uint32_t reason) {
    if (!s.Host) return;
    Forget(&s); // first: the other links served below leave this one be
    s.Lookup.Cancel();
    s.LookingUp = false;
    int waiting = 0;
    for (std::size_t k = 0; k < s.Host->peerCount; ++k) {
        ENetPeer* p = &s.Host->peers[k];
        if (p->state == ENET_PEER_STATE_CONNECTED) {
            enet_peer_disconnect(p, Wire(reason));
            ++waiting;
        } else if (p->state == ENET_PEER_STATE_DISCONNECTING ||
                   p->state == ENET_PEER_STATE_DISCONNECT_LATER) {
            ++waiting; // closed before: its goodbye is on the way
        } else if (p->state != ENET_PEER_STATE_DISCONNECTED) {
            enet_peer_reset(p); // half made: nobody to say goodbye to
        }
    }
    const std::uint64_t until = RealTimeMicros() + CloseMillis * 1000ull;
    while (waiting > 0 && RealTimeMicros() < until) {
        for (int n = 0; n < ServeBurst && waiting > 0; ++n) {
            ENetEvent ev;
            const int rc = enet_host_service(s.Host, &ev, 0);
            if (rc == 0) break;
            if (rc < 0) continue;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) --waiting;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
        if (waiting == 0) break;
        // The game's other links go on meanwhile (in one program, one of them may be the far
        // side); a thread's own link leaves the game's be.
        if (s.Thread == HubLinkThread::Game) detail::HubIntake();
        const timespec span{0, 2000000};
        pollfd watch{s.Host->socket, POLLIN, 0};
        ppoll(&watch, 1, &span, nullptr);
    }
    enet_host_flush(s.Host);
    enet_host_destroy(s.Host); // resets whoever did not answer
    s.Host = nullptr;
    s.Events.clear();
    s.Announced.clear();
    s.ClosedWith.clear();
    s.Heard.clear();
    s.HalfSince.clear();
}

bool Opened(HubLink::State& s, ENetHost* host, bool connecting) {
    s.Host = host;
    s.Connecting = connecting;
    s.Events.clear();
    s.Announced.assign(host->peerCount, false);
    s.ClosedWith.assign(host->peerCount, std::nullopt);
    s.Heard.assign(host->peerCount, {});
    s.HalfSince.assign(host->peerCount, 0);
    s.RefusedCount = 0;
    List(&s);
    return true;
}

} // namespace

namespace detail {

void HubIntake() {
    // A copy: nothing served closes a link, but the list must not move under the loop.
    const std::vector<HubLink::State*> links = OpenLinksNow();
    for (HubLink::State* s : links) Serve(*s);
}

void HubStop() {
    const std::vector<HubLink::State*> links = OpenLinksNow();
    for (HubLink::State* s : links) CloseState(*s, 0);
}

} // namespace detail

std::string HubLinkUnavailable() {
    return Initialised() ? "" : "the network library cannot start";
}

HubLink::HubLink(HubLinkThread thread) : Inner(std::make_unique<State>()) {
    Inner->Thread = thread;
}

HubLink::~HubLink() {
    Close();
}

bool HubLink::Listen(std::uint16_t port, const std::string& bindAddress, int peers, std::string& error) {
    if (!Initialised()) {
        error = HubLinkUnavailable();
        return false;
    }
    if (Inner->Host) {
        error = "the link is open already";
        return false;
    }
    if (peers < 1 || peers > HubPeersMost) {
        error = "a link takes 1 to " + std::to_string(HubPeersMost) + " peers";
        return false;
    }
    ENetAddress at;
    at.host = ENET_HOST_ANY;
    at.port = port;
    if (!bindAddress.empty()) {
        in_addr a;
        if (inet_pton(AF_INET, bindAddress.c_str(), &a) != 1) {
            error = "cannot listen on " + bindAddress + ": not an IPv4 address written as numbers";
            return false;
        }
        at.host = a.s_addr;
    }
    // A port already held is not shared (ENet's socket does not ask to reuse it).
    ENetHost* host = MakeHost(&at, static_cast<std::size_t>(peers));
    if (!host) {
        error = "cannot listen on UDP port " + std::to_string(port) +
                (bindAddress.empty() ? "" : " of " + bindAddress) + ": " + std::strerror(errno);
        return false;
    }
    host->duplicatePeers = static_cast<std::size_t>(std::min(HubPeersPerAddress, peers));
    return Opened(*Inner, host, false);
}

bool HubLink::Connect(const std::string& host, std::uint16_t port, std::uint32_t hello, std::string& error) {
    if (!Initialised()) {
        error = HubLinkUnavailable();
        return false;
    }
    if (Inner->Host) {
        error = "the link is open already";
        return false;
    }
    if (host.empty() || port == 0) {
        error = "a connection needs a host and a port other than 0";
        return false;
    }
    ENetHost* made = MakeHost(nullptr, 1);
    if (!made) {
        error = std::string("cannot open a UDP socket: ") + std::strerror(errno);
        return false;
    }
    Opened(*Inner, made, true);
    State& s = *Inner;
    s.Target = host + ":" + std::to_string(port);
    s.TargetPort = port;
    s.Hello = hello;
    s.AttemptSince = RealTimeMicros();
    s.LookingUp = true;
    s.Lookup.Start(host, port);
    CheckLookup(s); // an address written as numbers is there at once
    return true;
}

void HubLink::Close(std::uint32_t reason) {
    CloseState(*Inner, reason);
}

bool HubLink::IsOpen() const {
    return Inner->Host != nullptr;
}

std::uint16_t HubLink::Port() const {
    if (!Inner->Host || Inner->Connecting) return 0;
    ENetAddress at;
    if (enet_socket_get_address(Inner->Host->socket, &at) != 0) return 0;
    return at.port;
}

void HubLink::SetTimeouts(const HubTimeouts& timeouts) {
    State& s = *Inner;
    s.Timeouts = timeouts;
    s.Timeouts.DropMillis = std::max<std::uint32_t>(timeouts.DropMillis, 10);
    // A living peer must be heard from well within the time-out.
    s.Timeouts.PingMillis = std::clamp<std::uint32_t>(timeouts.PingMillis, 5, s.Timeouts.DropMillis / 4);
    if (!s.Host) return;
    for (std::size_t k = 0; k < s.Host->peerCount; ++k)
        if (s.Host->peers[k].state != ENET_PEER_STATE_DISCONNECTED) ApplyTimeouts(s, &s.Host->peers[k]);
}

namespace {

ENetPacket* MakePacket(HubChannel channel, const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0 || size > HubMessageMost) return nullptr;
    if (channel != HubChannel::Reliable && channel != HubChannel::Unreliable) return nullptr;
    return enet_packet_create(data, size, channel == HubChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}

} // namespace

bool HubLink::Send(int peer, HubChannel channel, const std::uint8_t* data, std::size_t size) {
    State& s = *Inner;
    if (!IsConnected(s, peer)) return false;
    ENetPacket* packet = MakePacket(channel, data, size);
    if (!packet) return false;
    if (enet_peer_send(PeerAt(s, peer), static_cast<enet_uint8>(channel), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    enet_host_flush(s.Host);
    return true;
}

bool HubLink::SendAll(HubChannel channel, const std::uint8_t* data, std::size_t size) {
    State& s = *Inner;
    if (!s.Host) return false;
    ENetPacket* packet = MakePacket(channel, data, size);
    if (!packet) return false;
    // Only to the peers announced as connected (enet_host_broadcast would reach half-made
    // ones too).
    for (std::size_t k = 0; k < s.Host->peerCount; ++k)
        if (IsConnected(s, static_cast<int>(k)))
            enet_peer_send(&s.Host->peers[k], static_cast<enet_uint8>(channel), packet);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    enet_host_flush(s.Host);
    return true;
}

void HubLink::Disconnect(int peer, std::uint32_t reason) {
    State& s = *Inner;
    if (!IsConnected(s, peer) || s.ClosedWith[static_cast<std::size_t>(peer)]) return;
    s.ClosedWith[static_cast<std::size_t>(peer)] = reason;
    enet_peer_disconnect(PeerAt(s, peer), Wire(reason));
    enet_host_flush(s.Host);
}

void HubLink::Drop(int peer, std::uint32_t reason) {
    State& s = *Inner;
    ENetPeer* p = PeerAt(s, peer);
    if (!p || p->state == ENET_PEER_STATE_DISCONNECTED) return;
    const std::size_t k = static_cast<std::size_t>(peer);
    enet_peer_disconnect_now(p, Wire(reason)); // sends once if it can, then frees the slot
    s.Announced[k] = false;
    s.ClosedWith[k].reset();
    s.HalfSince[k] = 0;
    // What it sent and is not taken yet goes with it.
    for (auto e = s.Events.begin(); e != s.Events.end();)
        e = e->Peer == peer && e->What != HubEvent::Kind::Failed ? s.Events.erase(e) : e + 1;
}

void HubLink::SetPeersPerAddress(int most) {
    State& s = *Inner;
    if (!s.Host || s.Connecting) return;
    s.Host->duplicatePeers = static_cast<std::size_t>(std::clamp(most, 1, static_cast<int>(s.Host->peerCount)));
}

bool HubLink::Poll(HubEvent& event) {
    State& s = *Inner;
    if (s.Events.empty()) Serve(s);
    if (s.Events.empty()) return false;
    event = std::move(s.Events.front());
    s.Events.pop_front();
    // A link whose connection could not be made is done.
    if (event.What == HubEvent::Kind::Failed) CloseState(s, 0);
    return true;
}

bool HubLink::Wait(HubEvent& event, std::uint64_t untilMicros) {
    State& s = *Inner;
    std::uint32_t shown = RetraceCount();
    for (;;) {
        TakeInAll(); // serves this link too
        if (Poll(event)) return true;
        const std::uint64_t now = TimeMicros();
        if (now >= untilMicros) return false;
        if (!s.Host && VirtualTime()) {
            AdvanceVirtualTime(untilMicros - now); // nothing can arrive
            return false;
        }
        const std::uint64_t step = std::min(untilMicros - now, WaitStepMicros);
        const std::uint64_t realBefore = RealTimeMicros();
        const timespec span{0, static_cast<long>(step * 1000)};
        pollfd watch{s.Host ? s.Host->socket : -1, POLLIN, 0};
        ppoll(&watch, s.Host ? 1 : 0, &span, nullptr);
        if (InWindow() && RetraceCount() != shown) {
            shown = RetraceCount();
            detail::WindowPresent();
        }
        if (VirtualTime()) {
            const std::uint64_t waited = RealTimeMicros() - realBefore;
            AdvanceVirtualTime(std::min(waited, untilMicros - now));
        }
    }
}

bool HubLink::WaitReal(HubEvent& event, std::uint32_t millis) {
    State& s = *Inner;
    const std::uint64_t until = RealTimeMicros() + std::uint64_t{millis} * 1000;
    for (;;) {
        if (Poll(event)) return true;
        const std::uint64_t now = RealTimeMicros();
        if (now >= until) return false;
        // ENet's resends and pings fall due without a datagram coming: look again at least
        // this often.
        const std::uint64_t step = std::min(until - now, WaitStepMicros);
        const timespec span{0, static_cast<long>(step * 1000)};
        pollfd watch{s.Host ? s.Host->socket : -1, POLLIN, 0};
        ppoll(&watch, s.Host ? 1 : 0, &span, nullptr);
    }
}

bool HubLink::Connected(int peer) const {
    return IsConnected(*Inner, peer);
}

bool HubLink::RoundTrip(int peer, std::uint32_t& millis, std::uint32_t& variationMillis) const {
    if (!IsConnected(*Inner, peer)) return false;
    const ENetPeer* p = PeerAt(*Inner, peer);
    millis = p->roundTripTime;
    variationMillis = p->roundTripTimeVariance;
    return true;
}

std::uint64_t HubLink::Refused() const {
    return Inner->RefusedCount;
}

} // namespace machine
