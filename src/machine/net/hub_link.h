// A link between stations over the internet: connections over UDP carried by ENet, which
// keeps them (connection set-up, acknowledgements and resends, time-outs, round-trip times).
// One side listens on a UDP port for a number of peers, the other connects to HOST:PORT; each
// connection carries messages of bytes on two channels: one reliable and in order, one
// unreliable and sequenced (a message older than one already delivered is dropped).
//
// Nothing here blocks: Poll takes what has happened, Wait waits for it until a deadline while
// the window keeps being shown. Every open link of the game's thread is also kept going at
// the machine's intake (TakeInAll), so pings and acknowledgements go out while the game is
// busy elsewhere, and each is closed cleanly at machine stop. A link made for a thread of its
// own (HubLinkThread::Own) is left out of both: that thread alone uses it, serves it by its
// Poll and WaitReal, and closes it. Where the build has no ENet (the browser page) every link
// fails to open with HubLinkUnavailable's reason.
//
// What arrives is outside input: messages are taken only from connections ENet holds, only
// on the two channels and only up to HubMessageMost bytes; the peer number is the slot the
// connection holds here, never a number the far side sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace machine {

enum class HubChannel : std::uint8_t { Reliable = 0, Unreliable = 1 };

// The longest message either channel carries. Keep unreliable ones under 1,200 bytes: a
// longer one is split and its parts go as reliably as the first channel's.
constexpr std::size_t HubMessageMost = 4096;
// The most peers a listening link takes.
constexpr int HubPeersMost = 64;
// Connections (made or being made) a listening link takes from one address at first: enough
// for a full game of sixteen behind one address, with room for some coming back.
constexpr int HubPeersPerAddress = 24;

// Who keeps a link going: the game's thread (the machine's intake serves it, machine stop
// closes it) or the one thread that owns it.
enum class HubLinkThread { Game, Own };

struct HubEvent {
    enum class Kind {
        Connected,    // a connection stands (Hello: what the connecting side sent with it)
        Message,      // Data arrived from Peer on Channel
        Disconnected, // the connection was closed (Reason: what the closing side gave)
        TimedOut,     // the far side fell silent past the time-out (or left without a reason)
        Failed,       // a connection could not be made (Error says why); the link is done
    };
    Kind What = Kind::Failed;
    int Peer = -1; // the connection's slot: 0 .. peers - 1 (a connecting link has slot 0)
    HubChannel Channel = HubChannel::Reliable;
    std::uint32_t Hello = 0;
    std::uint32_t Reason = 0;
    std::vector<std::uint8_t> Data;
    std::string Error;
};

struct HubTimeouts {
    // A connection whose sent data stays unacknowledged this long is given up on (an idle one
    // is pinged, so silence counts too); it bounds a connection attempt in the same way.
    std::uint32_t DropMillis = 5000;
    // How often an idle connection is pinged, which also keeps the round trip measured.
    std::uint32_t PingMillis = 500;
    // A listening link gives up on a connection that is not made within the time-out too
    // (a stranger that began one and never finished it), so that it frees its slot.
};

// Empty where links can be opened; otherwise why not (the browser page has no UDP).
std::string HubLinkUnavailable();

class HubLink {
  public:
    explicit HubLink(HubLinkThread thread = HubLinkThread::Game);
    ~HubLink(); // closes as Close does
    HubLink(const HubLink&) = delete;
    HubLink& operator=(const HubLink&) = delete;

    // Listens on UDP `port` (0: a free one, see Port) of every interface, or of the one IPv4
    // `bindAddress` written as numbers, for up to `peers` connections (1 .. HubPeersMost).
    // False with the reason in `error` (a port already held, a bad address, a link open).
    bool Listen(std::uint16_t port, const std::string& bindAddress, int peers, std::string& error);
    // Begins a connection to `host` (a name or an IPv4 address) on `port`, carrying `hello`
    // for the far side to check. The name is looked up without holding the game up; a
    // Connected or a Failed event tells how it went, within the time-out. False at once, with
    // the reason in `error`, for an empty host, port 0 or a link already open.
    bool Connect(const std::string& host, std::uint16_t port, std::uint32_t hello, std::string& error);
    // Closes every connection with `reason` and waits a little (at most a quarter second) for
    // the far sides to acknowledge; then the link is closed and may be opened again.
    void Close(std::uint32_t reason = 0);
    bool IsOpen() const;

    // The UDP port a listening link holds (0 when none).
    std::uint16_t Port() const;
    // Applies to the connections standing and to those made from now on.
    void SetTimeouts(const HubTimeouts& timeouts);

    // Queues a message of 1 .. HubMessageMost bytes to one connected peer, or to every one,
    // and sends it at once. False (nothing sent) for a bad size or a peer not connected.
    bool Send(int peer, HubChannel channel, const std::uint8_t* data, std::size_t size);
    bool SendAll(HubChannel channel, const std::uint8_t* data, std::size_t size);
    // Closes one connection with `reason`; from now on it counts as not connected, and its
    // Disconnected event (with `reason`) follows when the far side has acknowledged or the
    // time-out has passed.
    void Disconnect(int peer, std::uint32_t reason = 0);
    // Closes a connection at once, made or half made (a stranger that never joined): the far
    // side is told `reason` once, unacknowledged, and the slot is free again straight away;
    // no event follows.
    void Drop(int peer, std::uint32_t reason = 0);
    // The most connections (made or being made) a listening link takes from one IPv4 address,
    // 1 .. its peers (HubPeersPerAddress from Listen on); attempts past it are not answered.
    void SetPeersPerAddress(int most);

    // The oldest event not taken yet (the link is served first); false when none waits.
    bool Poll(HubEvent& event);
    // As Poll, but waits without spinning until an event comes or the machine time
    // `untilMicros` (TimeMicros) is reached; window events are taken in meanwhile and the
    // screen is shown at each retrace. Where the clock is virtual (headless) the wait lasts
    // real time, and the virtual clock moves on by the real time waited.
    bool Wait(HubEvent& event, std::uint64_t untilMicros);
    // As Poll, but waits up to `millis` of real time without spinning; touches neither the
    // window nor the machine's clock or intake, so a thread that owns the link may call it.
    bool WaitReal(HubEvent& event, std::uint32_t millis);

    bool Connected(int peer) const;
    // The smoothed round trip to a connected peer and its mean variation, in milliseconds;
    // false for a peer not connected.
    bool RoundTrip(int peer, std::uint32_t& millis, std::uint32_t& variationMillis) const;

    // Messages refused since the link opened: longer than HubMessageMost, empty, or on a
    // channel the link does not have.
    std::uint64_t Refused() const;

    // Events kept for the game at most; past it the link stops taking in (ENet keeps the rest
    // and the far side resends) until the game takes some.
    static constexpr std::size_t EventsMost = 4096;

    struct State; // the machine's own
  private:
    std::unique_ptr<State> Inner;
};

} // namespace machine
