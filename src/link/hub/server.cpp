// The hub. One connection per ENet peer slot; a connection is a stranger until its join is
// taken, then a player with a number in join order. The game goes through three phases:
// gathering (challenges, joins, departures re-pack the numbers), setting up (the roster is
// out, the stations say Ready) and the battle (frames forwarded), and back to gathering once
// every station of the battle has gone.
//
// In the battle each station's inputs are kept in a window of frames past the newest set the
// hub has emitted; a frame's set is emitted once every station still there has its input in.
#include "link/hub/server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "link/namerecord.h"
#include "machine/net/join_proof.h"
#include "machine/pc/clock.h"

namespace hub {

namespace {

using machine::HubChannel;
using machine::HubEvent;

constexpr std::uint64_t FrameMicros = 1000000 / 70;
constexpr machine::HubTimeouts JoinTimeouts{5000, 100};
constexpr machine::HubTimeouts BattleTimeouts{2000, 100};
// Sets go again this often to a station that has not acknowledged the newest.
constexpr std::uint64_t ResendMicros = 15000;
// How often the delay is looked at again.
constexpr std::uint64_t DelayCheckMicros = 1000000;
// A station whose input holds up a frame that the others have given theirs for this long is
// dropped, as one that fell silent would be (its link may live on while its game does not).
constexpr std::uint64_t HoldUpMicros = std::uint64_t{BattleTimeouts.DropMillis} * 1000;
// What a station has to set up the battle in, from the roster to its Ready.
constexpr std::uint64_t ReadyMicros = 10000000;
// The frames a station's lead is averaged over (about a second).
constexpr std::size_t LeadFrames = 70;
// Inputs are taken up to this many frames past the newest set emitted: a station sends up to
// the delay (at most HubDelayMost) past the newest set it holds, and one message carries at
// most HubInputsMost inputs.
constexpr std::uint32_t InputsWindow = 64;
static_assert(InputsWindow > HubDelayMost + 1 && InputsWindow >= HubInputsMost);

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "drellvane: hub: %s\n", line);
}

void SayDelay(int delay) {
    std::fprintf(stderr, "drellvane: network: input delay %d frames\n", delay);
}

// A player's name for the log: what came over the line, printable characters only.
std::string LogName(const HubPlayer& p) {
    std::string name = NameFromRecord(p.Name.data());
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

struct Connection {
    enum class Stage { None, Stranger, Player };
    Stage At = Stage::None;
    std::uint64_t Since = 0; // when the connection stood (real time, microseconds)
    machine::JoinNonce Nonce{};
    HubPlayer Player;
    std::uint8_t Ships = 0;
    int Slot = 0; // from the roster on
    bool Ready = false;
    // The battle: the newest set the station holds, its inputs past the newest set emitted
    // (frame f at f % InputsWindow, with the time it came), when sets last went to it.
    std::uint32_t Acked = 0;
    std::array<std::uint32_t, InputsWindow> InFrame{};
    std::array<HubInput, InputsWindow> In{};
    std::array<std::uint64_t, InputsWindow> InAt{};
    std::uint64_t SetsSentAt = 0;
    std::deque<std::int64_t> Leads; // microseconds, one per frame emitted
    std::int64_t LeadSum = 0;
    std::uint32_t LastHash = 0;
};

enum class Phase { Gathering, Setting, Battle };

} // namespace

int DelayForRoundTrip(std::uint32_t roundTripMillis, std::uint32_t variationMillis) {
    const std::uint64_t span = std::uint64_t{roundTripMillis} + 2 * std::uint64_t{variationMillis};
    const std::uint64_t frames = (span * 1000 + FrameMicros - 1) / FrameMicros + 1;
    return static_cast<int>(std::clamp<std::uint64_t>(frames, HubDelayLeast, HubDelayMost));
}

struct HubServer::State {
    HubServerOptions Options;
    machine::HubLink Link{machine::HubLinkThread::Own};
    bool Running = false;
    bool Done = false;
    bool Asked = false; // a password is asked
    machine::JoinSalt Salt{};
    machine::JoinKey Key;
    std::vector<Connection> Conns;

    Phase At = Phase::Gathering;
    bool HadPlayers = false;
    std::vector<int> Order; // gathering: the players' peers in join order
    bool ClosedFull = false; // the roster was closed by the sixteenth join
    int Count = 0;           // from the roster on: the players it named
    std::uint64_t RosterAt = 0;
    std::array<int, HubPlayersMost> PeerOf{}; // slot - 1 -> peer, -1 once gone

    int Delay = 0;
    int WantedWay = 0;            // which way the round trips asked the delay to go last time
    std::uint64_t DelayCheckAt = 0;
    std::uint16_t PendingGone = 0; // stations gone since the last set emitted
    std::uint32_t Emitted = 0;     // the newest frame whose set is out
    std::uint64_t EmittedAt = 0;   // when it went out
    std::uint32_t SetsBase = 1;    // the frame of Sets.front()
    std::deque<HubSet> Sets;       // those a station may still lack

    // --- sending
    void Send(int peer, const HubMessage& m, HubChannel channel = HubChannel::Reliable) {
        const std::vector<std::uint8_t> b = EncodeHubMessage(m, HubDirection::ToStation);
        Link.Send(peer, channel, b.data(), b.size());
    }
    void ToPlayers(const HubMessage& m, int except = -1) {
        for (std::size_t p = 0; p < Conns.size(); ++p)
            if (Conns[p].At == Connection::Stage::Player && static_cast<int>(p) != except) Send(static_cast<int>(p), m);
    }
    static HubMessage SlotMessage(HubKind kind, int slot) {
        HubMessage m;
        m.Kind = kind;
        m.SlotNumber = static_cast<std::uint8_t>(slot);
        return m;
    }

    // --- closing connections
    // A stranger's slot is freed at once; a player is told why and taken out of the game.
    void Refuse(int peer, HubRefusal why) {
        Conns[static_cast<std::size_t>(peer)].At = Connection::Stage::None;
        Link.Disconnect(peer, static_cast<std::uint32_t>(why));
    }
    void Throw(int peer, HubRefusal why) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        if (c.At == Connection::Stage::Player) {
            Leave(peer, why == HubRefusal::BadMessage ? "dropped for a bad message"
                        : why == HubRefusal::TooSlow  ? "dropped for holding the game up"
                                                      : "dropped");
            Link.Disconnect(peer, static_cast<std::uint32_t>(why));
        } else if (c.At == Connection::Stage::Stranger) {
            c.At = Connection::Stage::None;
            Link.Drop(peer, static_cast<std::uint32_t>(why));
        }
    }

    // --- the delay
    int DelayNow(int current) const {
        int d = 0;
        bool any = false;
        for (std::size_t p = 0; p < Conns.size(); ++p) {
            if (Conns[p].At != Connection::Stage::Player) continue;
            std::uint32_t rtt = 0, variation = 0;
            if (!Link.RoundTrip(static_cast<int>(p), rtt, variation)) continue;
            d = std::max(d, DelayForRoundTrip(rtt, variation));
            any = true;
        }
        return any ? d : current;
    }
    void CheckDelay(std::uint64_t now) {
        if (Options.FixedDelay != 0 || now < DelayCheckAt) return;
        DelayCheckAt = now + DelayCheckMicros;
        const int wanted = DelayNow(Delay);
        const int way = wanted > Delay ? 1 : wanted < Delay ? -1 : 0;
        // A step only when the round trips asked for the same way a second ago as well.
        if (way != 0 && way == WantedWay) {
            Delay += way;
            SayDelay(Delay);
        }
        WantedWay = way;
    }

    // --- the join
    void OnConnected(int peer, std::uint32_t hello, std::uint64_t now) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        c = Connection{};
        c.At = Connection::Stage::Stranger;
        if (hello != HubHello) return Refuse(peer, HubRefusal::WrongVersion);
        if (At != Phase::Gathering) return Refuse(peer, ClosedFull ? HubRefusal::Full : HubRefusal::Started);
        c.Since = now;
        machine::RandomBytes(c.Nonce.data(), c.Nonce.size());
        HubMessage m;
        m.Kind = HubKind::Challenge;
        m.Salt = Salt;
        m.Nonce = c.Nonce;
        m.PasswordAsked = Asked;
        Send(peer, m);
    }

    void OnJoin(int peer, const HubMessage& m) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        if (Asked && !machine::SameJoinProof(machine::ProveJoin(Key, c.Nonce), m.Proof))
            return Refuse(peer, HubRefusal::WrongPassword);
        if (Order.size() >= static_cast<std::size_t>(HubPlayersMost)) return Refuse(peer, HubRefusal::Full);
        c.At = Connection::Stage::Player;
        c.Player = m.Player;
        c.Ships = m.ComputerShips;
        Order.push_back(peer);
        HadPlayers = true;
        const int slot = static_cast<int>(Order.size());
        Send(peer, SlotMessage(HubKind::Welcome, slot));
        ToPlayers(SlotMessage(HubKind::Found, slot), peer);
        Say("player %d joined: %s", slot, LogName(c.Player).c_str());
        if (slot == HubPlayersMost) CloseRoster(true);
    }

    void CloseRoster(bool full) {
        At = Phase::Setting;
        RosterAt = machine::RealTimeMicros();
        ClosedFull = full;
        for (std::size_t p = 0; p < Conns.size(); ++p)
            if (Conns[p].At == Connection::Stage::Stranger)
                Refuse(static_cast<int>(p), full ? HubRefusal::Full : HubRefusal::Started);
        Count = static_cast<int>(Order.size());
        PeerOf.fill(-1);
        HubMessage r;
        r.Kind = HubKind::Roster;
        for (int s = 1; s <= Count; ++s) {
            Connection& c = Conns[static_cast<std::size_t>(Order[static_cast<std::size_t>(s - 1)])];
            c.Slot = s;
            c.Ready = false;
            PeerOf[static_cast<std::size_t>(s - 1)] = Order[static_cast<std::size_t>(s - 1)];
            r.Players.push_back(c.Player);
        }
        r.ComputerShips = Conns[static_cast<std::size_t>(Order.front())].Ships;
        machine::RandomBytes(&r.Draw, 1);
        Delay = Options.FixedDelay != 0 ? Options.FixedDelay : DelayNow(HubDelayLeast);
        r.Delay = static_cast<std::uint8_t>(Delay);
        ToPlayers(r);
        Say("the roster is closed: %d player%s", Count, Count == 1 ? "" : "s");
        SayDelay(Delay);
    }

    // A player's connection is gone (or thrown out): what that means in each phase.
    void Leave(int peer, const char* how) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        if (c.At != Connection::Stage::Player) return;
        c.At = Connection::Stage::None;
        if (At == Phase::Gathering) {
            const auto it = std::find(Order.begin(), Order.end(), peer);
            if (it == Order.end()) return;
            const int slot = static_cast<int>(it - Order.begin()) + 1;
            Order.erase(it);
            Say("player %d %s: %s", slot, how, LogName(c.Player).c_str());
            ToPlayers(SlotMessage(HubKind::JoinLeft, slot));
            // Numbers stay in join order without gaps: whoever came after moves up one.
            for (std::size_t k = static_cast<std::size_t>(slot - 1); k < Order.size(); ++k)
                Send(Order[k], SlotMessage(HubKind::Welcome, static_cast<int>(k) + 1));
            if (Order.empty()) GameOver();
            return;
        }
        PeerOf[static_cast<std::size_t>(c.Slot - 1)] = -1;
        PendingGone = static_cast<std::uint16_t>(PendingGone | 1u << (c.Slot - 1));
        Say("player %d %s: %s", c.Slot, how, LogName(c.Player).c_str());
        if (Remaining() == 0) return GameOver();
        if (At == Phase::Setting) MaybeGo();
        else TryEmit(machine::RealTimeMicros());
    }

    int Remaining() const {
        return static_cast<int>(std::count_if(PeerOf.begin(), PeerOf.begin() + Count, [](int p) { return p >= 0; }));
    }

    void GameOver() {
        if (OnePlayerEverJoined()) Say("the game is over");
        if (Options.OneGame) {
            Done = true;
            return;
        }
        At = Phase::Gathering;
        Order.clear();
        Count = 0;
        PeerOf.fill(-1);
        ClosedFull = false;
        HadPlayers = false;
        Sets.clear();
        Emitted = 0;
        SetsBase = 1;
        PendingGone = 0;
        Link.SetTimeouts(JoinTimeouts);
        Say("gathering a new game");
    }
    bool OnePlayerEverJoined() const { return HadPlayers; }

    // --- setting up and the start
    void MaybeGo() {
        for (int s = 0; s < Count; ++s) {
            const int p = PeerOf[static_cast<std::size_t>(s)];
            if (p >= 0 && !Conns[static_cast<std::size_t>(p)].Ready) return;
        }
        At = Phase::Battle;
        Link.SetTimeouts(BattleTimeouts);
        HubMessage go;
        go.Kind = HubKind::Go;
        ToPlayers(go);
        Sets.clear();
        SetsBase = 1;
        Emitted = 0;
        // The first frames need nobody's input: zeros from everyone still there.
        for (int f = 1; f <= Delay; ++f) Emit(false, 0);
        const std::uint64_t now = machine::RealTimeMicros();
        DelayCheckAt = now + DelayCheckMicros;
        WantedWay = 0;
        Say("the battle starts");
        SendSets(now, true);
    }

    // --- the battle
    // Emits the next frame's set: each present station's input (`heard`; zeros otherwise),
    // the last of them having come at `arrived`.
    void Emit(bool heard, std::uint64_t arrived) {
        const std::uint32_t f = Emitted + 1;
        HubSet s;
        s.Delay = static_cast<std::uint8_t>(Delay);
        s.Gone = PendingGone;
        PendingGone = 0;
        const std::size_t at = f % InputsWindow;
        for (int slot = 0; slot < Count; ++slot) {
            const int p = PeerOf[static_cast<std::size_t>(slot)];
            if (p < 0) continue;
            s.Present = static_cast<std::uint16_t>(s.Present | 1u << slot);
            if (!heard) continue;
            Connection& c = Conns[static_cast<std::size_t>(p)];
            s.Slot[static_cast<std::size_t>(slot)] = c.In[at];
            // How much sooner than the last this station's input came.
            const std::int64_t lead = static_cast<std::int64_t>(arrived - c.InAt[at]);
            c.Leads.push_back(lead);
            c.LeadSum += lead;
            if (c.Leads.size() > LeadFrames) {
                c.LeadSum -= c.Leads.front();
                c.Leads.pop_front();
            }
        }
        Sets.push_back(s);
        Emitted = f;
        EmittedAt = machine::RealTimeMicros();
    }

    bool FrameComplete(std::uint32_t f, std::uint64_t& lastArrival) const {
        const std::size_t at = f % InputsWindow;
        bool any = false;
        for (int slot = 0; slot < Count; ++slot) {
            const int p = PeerOf[static_cast<std::size_t>(slot)];
            if (p < 0) continue;
            const Connection& c = Conns[static_cast<std::size_t>(p)];
            if (c.InFrame[at] != f) return false;
            lastArrival = any ? std::max(lastArrival, c.InAt[at]) : c.InAt[at];
            any = true;
        }
        return any;
    }

    void TryEmit(std::uint64_t now) {
        bool any = false;
        std::uint64_t last = 0;
        while (Emitted < 0xFFFFFFFFu && FrameComplete(Emitted + 1, last)) {
            Emit(true, last);
            any = true;
        }
        if (any) SendSets(now, true);
        // Sets every station still there holds are not needed again.
        std::uint32_t oldest = Emitted;
        for (int slot = 0; slot < Count; ++slot) {
            const int p = PeerOf[static_cast<std::size_t>(slot)];
            if (p >= 0) oldest = std::min(oldest, Conns[static_cast<std::size_t>(p)].Acked);
        }
        while (!Sets.empty() && SetsBase <= oldest) {
            Sets.pop_front();
            ++SetsBase;
        }
    }

    // The stations whose input for the next frame is missing long after the others gave theirs.
    void DropHoldUps(std::uint64_t now) {
        if (now - EmittedAt < HoldUpMicros) return;
        const std::uint32_t f = Emitted + 1;
        const std::size_t at = f % InputsWindow;
        std::vector<int> late;
        bool someIn = false;
        for (int slot = 0; slot < Count; ++slot) {
            const int p = PeerOf[static_cast<std::size_t>(slot)];
            if (p < 0) continue;
            const Connection& c = Conns[static_cast<std::size_t>(p)];
            if (c.InFrame[at] != f) late.push_back(p);
            else if (now - c.InAt[at] >= HoldUpMicros) someIn = true;
        }
        if (!someIn) return; // nobody waits on anybody: the whole game stands still
        for (int p : late) Throw(p, HubRefusal::TooSlow);
    }

    std::int16_t LeadOf(const Connection& c) const {
        if (c.Leads.empty()) return 0;
        const std::int64_t tenths = c.LeadSum / static_cast<std::int64_t>(c.Leads.size()) / 100;
        return static_cast<std::int16_t>(std::clamp<std::int64_t>(tenths, -32768, 32767));
    }

    // Sets to every station that lacks some: all of them (`now` new ones are out), or only
    // those not sent to for a while.
    void SendSets(std::uint64_t now, bool fresh) {
        for (int slot = 0; slot < Count; ++slot) {
            const int p = PeerOf[static_cast<std::size_t>(slot)];
            if (p < 0) continue;
            Connection& c = Conns[static_cast<std::size_t>(p)];
            if (c.Acked >= Emitted) continue;
            if (!fresh && now - c.SetsSentAt < ResendMicros) continue;
            HubMessage m;
            m.Kind = HubKind::Sets;
            m.Lead = LeadOf(c);
            m.First = c.Acked + 1;
            const std::uint32_t n = std::min<std::uint32_t>(Emitted - c.Acked, HubSetsMost);
            const std::size_t from = m.First - SetsBase;
            m.Sets.assign(Sets.begin() + static_cast<std::ptrdiff_t>(from),
                          Sets.begin() + static_cast<std::ptrdiff_t>(from + n));
            Send(p, m, HubChannel::Unreliable);
            c.SetsSentAt = now;
        }
    }

    void OnInputs(int peer, const HubMessage& m, std::uint64_t now) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        const std::uint32_t held = m.First - 1;
        const std::uint32_t last = m.First + static_cast<std::uint32_t>(m.Inputs.size()) - 1;
        // A station cannot hold a set not yet out, nor give inputs far past it.
        if (held > Emitted || last > Emitted + InputsWindow) return Throw(peer, HubRefusal::BadMessage);
        c.Acked = std::max(c.Acked, held);
        for (std::size_t k = 0; k < m.Inputs.size(); ++k) {
            const std::uint32_t f = m.First + static_cast<std::uint32_t>(k);
            if (f <= Emitted) continue;
            const std::size_t at = f % InputsWindow;
            if (c.InFrame[at] == f) continue; // the first copy stands
            c.InFrame[at] = f;
            c.In[at] = m.Inputs[k];
            c.InAt[at] = now;
        }
        TryEmit(now);
    }

    void OnHash(int peer, const HubMessage& m) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        // Only of a frame played (its set is out), each frame once and in order.
        if (m.Frame > Emitted || m.Frame <= c.LastHash) return Throw(peer, HubRefusal::BadMessage);
        c.LastHash = m.Frame;
        HubMessage h;
        h.Kind = HubKind::Hash;
        h.SlotNumber = static_cast<std::uint8_t>(c.Slot);
        h.Frame = m.Frame;
        h.Hash = m.Hash;
        ToPlayers(h);
    }

    // --- what comes in
    void OnMessage(int peer, const std::vector<std::uint8_t>& data, std::uint64_t now) {
        Connection& c = Conns[static_cast<std::size_t>(peer)];
        if (c.At == Connection::Stage::None) return; // on its way out
        HubMessage m;
        if (!DecodeHubMessage(data.data(), data.size(), HubDirection::ToHub, m))
            return Throw(peer, HubRefusal::BadMessage);
        if (c.At == Connection::Stage::Stranger) {
            if (m.Kind != HubKind::Join || At != Phase::Gathering) return Throw(peer, HubRefusal::BadMessage);
            return OnJoin(peer, m);
        }
        switch (At) {
        case Phase::Gathering:
            if (m.Kind == HubKind::Close && Order.front() == peer) return CloseRoster(false);
            return Throw(peer, HubRefusal::BadMessage);
        case Phase::Setting:
            if (m.Kind == HubKind::Close) return; // a second Space, or one crossing the sixteenth join
            if (m.Kind != HubKind::Ready) return Throw(peer, HubRefusal::BadMessage);
            c.Ready = true;
            return MaybeGo();
        case Phase::Battle:
            if (m.Kind == HubKind::Inputs) return OnInputs(peer, m, now);
            if (m.Kind == HubKind::Hash) return OnHash(peer, m);
            if (m.Kind == HubKind::Close) return;
            return Throw(peer, HubRefusal::BadMessage);
        }
    }

    void OnEvent(const HubEvent& e, std::uint64_t now) {
        if (e.Peer < 0 || static_cast<std::size_t>(e.Peer) >= Conns.size()) return;
        switch (e.What) {
        case HubEvent::Kind::Connected: return OnConnected(e.Peer, e.Hello, now);
        case HubEvent::Kind::Message: return OnMessage(e.Peer, e.Data, now);
        case HubEvent::Kind::Disconnected:
            if (Conns[static_cast<std::size_t>(e.Peer)].At == Connection::Stage::Player)
                Leave(e.Peer, e.Reason == static_cast<std::uint32_t>(HubRefusal::Left) ? "left" : "disconnected");
            Conns[static_cast<std::size_t>(e.Peer)].At = Connection::Stage::None;
            return;
        case HubEvent::Kind::TimedOut:
            if (Conns[static_cast<std::size_t>(e.Peer)].At == Connection::Stage::Player) Leave(e.Peer, "timed out");
            Conns[static_cast<std::size_t>(e.Peer)].At = Connection::Stage::None;
            return;
        case HubEvent::Kind::Failed: return;
        }
    }

    void OnTime(std::uint64_t now) {
        if (At == Phase::Gathering) {
            for (std::size_t p = 0; p < Conns.size(); ++p)
                if (Conns[p].At == Connection::Stage::Stranger && now - Conns[p].Since >= HubJoinMillis * 1000ull)
                    Throw(static_cast<int>(p), HubRefusal::TooSlow);
        } else if (At == Phase::Setting) {
            if (now - RosterAt < ReadyMicros) return;
            for (int slot = 0; slot < Count && At == Phase::Setting; ++slot) {
                const int p = PeerOf[static_cast<std::size_t>(slot)];
                if (p >= 0 && !Conns[static_cast<std::size_t>(p)].Ready) Throw(p, HubRefusal::TooSlow);
            }
        } else if (At == Phase::Battle) {
            SendSets(now, false);
            CheckDelay(now);
            DropHoldUps(now);
        }
    }
};

HubServer::HubServer() : Inner(std::make_unique<State>()) {}

HubServer::~HubServer() {
    Stop();
}

bool HubServer::Start(const HubServerOptions& options, std::string& error) {
    if (Inner->Running) {
        error = "the hub runs already";
        return false;
    }
    if (options.FixedDelay < 0 || options.FixedDelay > HubDelayMost) {
        error = "the input delay is 1 to " + std::to_string(HubDelayMost) + " frames (0: chosen)";
        return false;
    }
    if (options.Peers < 1 || options.Peers > machine::HubPeersMost) {
        error = "the hub takes 1 to " + std::to_string(machine::HubPeersMost) + " connections";
        return false;
    }
    Inner = std::make_unique<State>(); // whatever an earlier run left goes
    State& s = *Inner;
    s.Options = options;
    s.Options.Password.clear(); // the key stands for it from here on
    s.Asked = !options.Password.empty();
    if (!machine::RandomBytes(s.Salt.data(), s.Salt.size()) && s.Asked) {
        error = machine::JoinProofUnavailable();
        return false;
    }
    if (s.Asked && !machine::DeriveJoinKey(options.Password, s.Salt, s.Key, error)) return false;
    if (!s.Link.Listen(options.Port, options.BindAddress, options.Peers, error)) return false;
    s.Link.SetPeersPerAddress(std::clamp(options.PeersPerAddress, 1, options.Peers));
    s.Link.SetTimeouts(JoinTimeouts);
    s.Conns.assign(static_cast<std::size_t>(options.Peers), Connection{});
    s.PeerOf.fill(-1);
    s.Running = true;
    Say("listening on UDP port %u%s%s%s", static_cast<unsigned>(s.Link.Port()), options.BindAddress.empty() ? "" : " of ",
        options.BindAddress.c_str(), s.Asked ? " (a password is asked)" : "");
    return true;
}

bool HubServer::Step(std::uint32_t millis) {
    State& s = *Inner;
    if (!s.Running || s.Done) return false;
    const std::uint64_t until = machine::RealTimeMicros() + std::uint64_t{millis} * 1000;
    for (;;) {
        std::uint64_t now = machine::RealTimeMicros();
        s.OnTime(now);
        if (s.Done) return false;
        if (now >= until) return true;
        // The battle's resends fall due every few milliseconds; the join's checks are slower.
        const std::uint64_t step = s.At == Phase::Battle ? 5000 : 50000;
        const std::uint32_t wait = static_cast<std::uint32_t>((std::min(until - now, step) + 999) / 1000);
        HubEvent e;
        if (!s.Link.WaitReal(e, wait)) continue;
        now = machine::RealTimeMicros();
        s.OnEvent(e, now);
        // Whatever else came is taken before the timers look again.
        while (!s.Done && s.Link.Poll(e)) s.OnEvent(e, machine::RealTimeMicros());
        if (s.Done) return false;
    }
}

void HubServer::Stop() {
    State& s = *Inner;
    if (!s.Running) return;
    s.Link.Close(static_cast<std::uint32_t>(HubRefusal::HubClosed));
    s.Running = false;
    Say("closed");
}

bool HubServer::Running() const {
    return Inner->Running && !Inner->Done;
}

std::uint16_t HubServer::Port() const {
    return Inner->Running ? Inner->Link.Port() : 0;
}

// --- the host's hub, on a thread beside the game

namespace {

struct Background {
    std::mutex Lock;
    std::thread Worker;
    std::atomic<bool> StopAsked{false};
    std::atomic<bool> Alive{false};
    std::atomic<std::uint16_t> Port{0};
    void Finish() {
        StopAsked = true;
        if (Worker.joinable()) Worker.join();
        Alive = false;
        Port = 0;
    }
    ~Background() { Finish(); } // a program that ends with the hub still running
};

Background& TheBackground() {
    static Background b;
    return b;
}

} // namespace

bool StartHubInBackground(const HubServerOptions& options, std::string& error) {
#ifdef __EMSCRIPTEN__
    (void)options;
    error = machine::HubLinkUnavailable();
    return false;
#else
    Background& b = TheBackground();
    const std::lock_guard<std::mutex> hold(b.Lock);
    if (b.Alive) {
        error = "a hub runs already";
        return false;
    }
    b.Finish();
    auto server = std::make_unique<HubServer>();
    HubServerOptions one = options;
    one.OneGame = true;
    if (!server->Start(one, error)) return false;
    b.StopAsked = false;
    b.Alive = true;
    b.Port = server->Port();
    b.Worker = std::thread([&b, hub = std::move(server)]() mutable {
        while (!b.StopAsked && hub->Step(20)) {
        }
        hub->Stop();
        b.Alive = false;
    });
    return true;
#endif
}

std::uint16_t BackgroundHubPort() {
    return TheBackground().Alive ? TheBackground().Port.load() : 0;
}

bool BackgroundHubRunning() {
    return TheBackground().Alive;
}

void StopBackgroundHub() {
    Background& b = TheBackground();
    const std::lock_guard<std::mutex> hold(b.Lock);
    b.Finish();
}

// --- the server of its own

namespace {

std::atomic<int> StopSignal{0};

extern "C" void OnStopSignal(int number) {
    StopSignal = number;
}

} // namespace

int RunHubServer(const HubServerOptions& options) {
    HubServer server;
    std::string error;
    HubServerOptions every = options;
    every.OneGame = false;
    if (!server.Start(every, error)) {
        std::fprintf(stderr, "drellvane: hub: %s\n", error.c_str());
        return 1;
    }
    StopSignal = 0;
    struct sigaction on{}, oldInt{}, oldTerm{};
    on.sa_handler = OnStopSignal;
    sigemptyset(&on.sa_mask);
    sigaction(SIGINT, &on, &oldInt);
    sigaction(SIGTERM, &on, &oldTerm);
    while (StopSignal == 0 && server.Step(100)) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (StopSignal != 0) Say("stopping (signal %d)", StopSignal.load());
    server.Stop();
    return 0;
}

} // namespace hub
