// The hub as its stations see it: a real HubServer on a thread of its own, listening on a
// free loopback port, and stations of the test's own that speak the wire over real HubLinks
// of the test's thread. The join (numbers, refusals, the roster), the battle (sets complete,
// in order, the first frames seeded, departures, hashes, the delay, the leads) and strangers
// (junk, floods of connection attempts of the test's own).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "../enet_datagrams.h"
#include "link/hub/server.h"
#include "link/hub/wire.h"
#include "link/namerecord.h"
#include "machine/detail/parts.h"
#include "machine/net/hub_link.h"
#include "machine/net/join_proof.h"
#include "machine/pc/clock.h"

using namespace hub;
using machine::HubChannel;
using machine::HubEvent;
using machine::HubLink;
using machine::RealTimeMicros;

namespace {

// A hub on its own thread, stepped until the test ends.
class Hub {
  public:
    explicit Hub(HubServerOptions options = {}) {
        if (options.Port == HubDefaultPort) options.Port = 0;
        std::string error;
        Started = Server.Start(options, error);
        EXPECT_TRUE(Started) << error;
        Port = Server.Port();
        Worker = std::thread([this] {
            while (!StopAsked && Server.Step(10)) {
            }
        });
    }
    ~Hub() {
        StopAsked = true;
        Worker.join();
        Server.Stop();
    }
    bool Started = false;
    std::uint16_t Port = 0;

  private:
    HubServer Server;
    std::atomic<bool> StopAsked{false};
    std::thread Worker;
};

HubPlayer Player(int n) {
    HubPlayer p;
    p.Class = static_cast<std::uint8_t>(n % 9 + 1);
    NameRecord("pilot " + std::to_string(n), p.Name.data());
    return p;
}

// A station of the test's own: what it hears, kept in order.
class Station {
  public:
    explicit Station(machine::HubLinkThread thread = machine::HubLinkThread::Game) : Link(thread) {}

    void Connect(std::uint16_t port, std::uint32_t hello = HubHello) {
        std::string error;
        ASSERT_TRUE(Link.Connect("127.0.0.1", port, hello, error)) << error;
    }
    // Takes what has come, without waiting.
    void Take() {
        HubEvent e;
        while (Link.Poll(e)) Note(e);
    }
    // The next message within `millis`; nullopt when none came (or the link closed).
    std::optional<HubMessage> Next(int millis = 2000) {
        const std::uint64_t until = RealTimeMicros() + static_cast<std::uint64_t>(millis) * 1000;
        while (Got.empty() && !Closed) {
            const std::uint64_t now = RealTimeMicros();
            if (now >= until) break;
            HubEvent e;
            if (Link.Wait(e, machine::TimeMicros() + std::min<std::uint64_t>(until - now, 5000))) Note(e);
        }
        if (Got.empty()) return std::nullopt;
        HubMessage m = Got.front();
        Got.pop_front();
        return m;
    }
    HubMessage Expect(HubKind kind, int millis = 2000) {
        std::optional<HubMessage> m = Next(millis);
        while (m && m->Kind == HubKind::Sets && kind != HubKind::Sets) m = Next(millis);
        if (!m) {
            ADD_FAILURE() << "no '" << static_cast<char>(kind) << "' within " << millis << " ms"
                          << (Closed ? " (closed with " + std::to_string(Reason) + ")" : "");
            return HubMessage{};
        }
        EXPECT_EQ(static_cast<char>(m->Kind), static_cast<char>(kind));
        return *m;
    }
    // The next message of `kind`, passing over others.
    HubMessage Until(HubKind kind, int millis = 2000) {
        const std::uint64_t until = RealTimeMicros() + static_cast<std::uint64_t>(millis) * 1000;
        while (RealTimeMicros() < until) {
            const std::uint64_t left = (until - RealTimeMicros()) / 1000 + 1;
            std::optional<HubMessage> m = Next(static_cast<int>(left));
            if (m && m->Kind == kind) return *m;
        }
        ADD_FAILURE() << "no '" << static_cast<char>(kind) << "' within " << millis << " ms";
        return HubMessage{};
    }
    // Waits a little for what comes on this link (the game's links are all served meanwhile).
    void Pump(std::uint64_t micros) {
        HubEvent e;
        if (Link.Wait(e, machine::TimeMicros() + micros)) Note(e);
    }
    // Waits until the hub closes the connection; its reason.
    std::uint32_t ClosedWith(int millis = 2000) {
        const std::uint64_t until = RealTimeMicros() + static_cast<std::uint64_t>(millis) * 1000;
        while (!Closed && RealTimeMicros() < until) {
            HubEvent e;
            if (Link.Wait(e, machine::TimeMicros() + 5000)) Note(e);
        }
        EXPECT_TRUE(Closed) << "the hub did not close the connection within " << millis << " ms";
        return Reason;
    }
    void Send(const HubMessage& m, HubChannel channel = HubChannel::Reliable) {
        const std::vector<std::uint8_t> b = EncodeHubMessage(m, HubDirection::ToHub);
        Link.Send(0, channel, b.data(), b.size());
    }
    void SendBytes(const std::vector<std::uint8_t>& b) { Link.Send(0, HubChannel::Reliable, b.data(), b.size()); }
    // Connects, takes the challenge and joins as `player` (with the proof of `word`): the
    // number the hub gave.
    int Join(std::uint16_t port, int player, const std::string& word = "", std::uint8_t ships = 0) {
        Connect(port);
        const HubMessage c = Expect(HubKind::Challenge);
        EXPECT_EQ(c.PasswordAsked, !word.empty());
        SendJoin(c, player, word, ships);
        const HubMessage w = Expect(HubKind::Welcome);
        return w.SlotNumber;
    }
    void SendJoin(const HubMessage& challenge, int player, const std::string& word, std::uint8_t ships = 0) {
        HubMessage j;
        j.Kind = HubKind::Join;
        j.Player = Player(player);
        j.ComputerShips = ships;
        if (!word.empty()) {
            machine::JoinKey key;
            std::string error;
            EXPECT_TRUE(machine::DeriveJoinKey(word, challenge.Salt, key, error)) << error;
            j.Proof = machine::ProveJoin(key, challenge.Nonce);
        }
        Send(j);
    }
    void SendKind(HubKind kind) {
        HubMessage m;
        m.Kind = kind;
        Send(m);
    }

    HubLink Link;
    std::deque<HubMessage> Got;
    bool Closed = false;
    std::uint32_t Reason = 0;
    bool TimedOut = false;

  private:
    void Note(const HubEvent& e) {
        if (e.What == HubEvent::Kind::Message) {
            HubMessage m;
            if (DecodeHubMessage(e.Data.data(), e.Data.size(), HubDirection::ToStation, m)) Got.push_back(m);
            else ADD_FAILURE() << "the hub sent a message a station cannot read";
        } else if (e.What == HubEvent::Kind::Disconnected || e.What == HubEvent::Kind::TimedOut ||
                   e.What == HubEvent::Kind::Failed) {
            Closed = true;
            Reason = e.Reason;
            TimedOut = e.What == HubEvent::Kind::TimedOut;
        }
    }
};

struct HubServerTest : ::testing::Test {
    bool WasVirtual = false;
    void SetUp() override {
        WasVirtual = machine::VirtualTime();
        machine::detail::UseVirtualTime(false);
        ASSERT_EQ(machine::HubLinkUnavailable(), "");
    }
    void TearDown() override { machine::detail::UseVirtualTime(WasVirtual); }
};

// `n` stations joined in order, the first closing the roster (unless sixteen closed it): the
// roster each heard.
std::vector<std::unique_ptr<Station>> Gathered(const Hub& hub, int n, std::vector<HubMessage>* rosters = nullptr) {
    std::vector<std::unique_ptr<Station>> s;
    for (int k = 0; k < n; ++k) {
        s.push_back(std::make_unique<Station>());
        EXPECT_EQ(s.back()->Join(hub.Port, k + 1), k + 1);
    }
    if (n < HubPlayersMost) s.front()->SendKind(HubKind::Close);
    for (auto& st : s) {
        const HubMessage r = st->Until(HubKind::Roster);
        if (rosters) rosters->push_back(r);
    }
    return s;
}

// Every station says Ready and hears Go.
void Started(std::vector<std::unique_ptr<Station>>& s) {
    for (auto& st : s) st->SendKind(HubKind::Ready);
    for (auto& st : s) st->Expect(HubKind::Go);
}

// A station's side of the battle, as the stations play it: in frame f it sends its inputs
// from the frame after its newest set up to f + D, then waits for set f.
struct Play {
    Station* At = nullptr;
    int Slot = 0;
    std::uint32_t Held = 0; // the newest set in order
    std::map<std::uint32_t, HubSet> Sets;
    std::int16_t Lead = 0;
    bool Playing = true;

    Play(Station* at, int slot) : At(at), Slot(slot) {}
    static HubInput InputOf(int slot, std::uint32_t frame) {
        return {static_cast<std::uint8_t>(frame * 7 + static_cast<std::uint32_t>(slot)),
                static_cast<std::uint8_t>(frame % 5 == 0 ? slot : 0)};
    }
    int Delay() const { return Sets.empty() ? 0 : Sets.rbegin()->second.Delay; }
    // Inputs from the frame after the newest set held up to `target`.
    void SendInputsTo(std::uint32_t target) {
        HubMessage m;
        m.Kind = HubKind::Inputs;
        m.First = Held + 1;
        for (std::uint32_t f = Held + 1; f <= target && m.Inputs.size() < HubInputsMost; ++f) m.Inputs.push_back(InputOf(Slot, f));
        if (!m.Inputs.empty()) At->Send(m, HubChannel::Unreliable);
    }
    void SendInputs(int delay) { SendInputsTo(Held + 1 + static_cast<std::uint32_t>(delay)); }
    // Takes what came: sets in, the newest held moves on.
    void Take(std::vector<HubMessage>* others = nullptr) {
        At->Take();
        while (!At->Got.empty()) {
            HubMessage m = At->Got.front();
            At->Got.pop_front();
            if (m.Kind != HubKind::Sets) {
                if (others) others->push_back(m);
                continue;
            }
            Lead = m.Lead;
            for (std::size_t k = 0; k < m.Sets.size(); ++k) {
                const std::uint32_t f = m.First + static_cast<std::uint32_t>(k);
                const auto known = Sets.find(f);
                if (known != Sets.end()) EXPECT_EQ(known->second, m.Sets[k]) << "set " << f << " changed";
                else Sets[f] = m.Sets[k];
            }
            while (Sets.count(Held + 1)) ++Held;
        }
    }
};

// Plays until every playing station holds `frames` sets (false when that took past
// `millis`): each frame every station sends, then all wait for the next set.
bool PlayTo(std::vector<Play>& plays, std::uint32_t frames, int millis = 10000,
            std::vector<HubMessage>* others = nullptr) {
    const std::uint64_t until = RealTimeMicros() + static_cast<std::uint64_t>(millis) * 1000;
    for (;;) {
        bool done = true;
        for (Play& p : plays)
            if (p.Playing && p.Held < frames) done = false;
        if (done) return true;
        if (RealTimeMicros() >= until) return false;
        std::vector<std::uint32_t> before;
        std::vector<bool> sent(plays.size(), false);
        for (Play& p : plays) before.push_back(p.Held);
        // One frame: each sends (some a little later), and waits for its next set.
        for (;;) {
            bool all = true;
            for (std::size_t k = 0; k < plays.size(); ++k) {
                Play& p = plays[k];
                if (!p.Playing) continue;
                if (!sent[k]) {
                    p.SendInputs(p.Delay() ? p.Delay() : 1);
                    sent[k] = true;
                }
                p.Take(others);
                if (!sent[k] || (p.Held == before[k] && p.Held < frames)) all = false;
            }
            if (all || RealTimeMicros() >= until) break;
            // A short wait on the first playing station serves every station's link.
            for (Play& p : plays)
                if (p.Playing) {
                    p.At->Pump(1000);
                    break;
                }
        }
    }
}

} // namespace

TEST(HubDelay, TheDelayCoversTheRoundTripAndItsVariationInFrames) {
    struct Case {
        std::uint32_t Rtt, Variation;
        int Delay;
    } const cases[] = {
        {0, 0, 1},      // one frame at least: the frame's own input
        {1, 0, 2},      // a part of a frame is a frame
        {14, 0, 2},     // 14 ms: under one frame of 1/70 s
        {15, 0, 3},     // just over one
        {100, 5, 9},    // 110 ms: 7.7 frames
        {200, 10, 17},  // 220 ms: 15.4
        {390, 10, 30},  // 410 ms: 29.3 -> 30 + 1, held at the most
        {5000, 500, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DelayForRoundTrip(c.Rtt, c.Variation), c.Delay) << c.Rtt << " +- " << c.Variation;
}

TEST_F(HubServerTest, PlayersAreNumberedInJoinOrderAndTheRosterNamesThemAll) {
    HubServerOptions o;
    o.FixedDelay = 4;
    Hub hub(o);
    Station a, b, c;
    EXPECT_EQ(a.Join(hub.Port, 1, "", 2), 1);
    EXPECT_EQ(b.Join(hub.Port, 2, "", 1), 2);
    EXPECT_EQ(a.Expect(HubKind::Found).SlotNumber, 2);
    EXPECT_EQ(c.Join(hub.Port, 3), 3);
    EXPECT_EQ(a.Expect(HubKind::Found).SlotNumber, 3);
    EXPECT_EQ(b.Expect(HubKind::Found).SlotNumber, 3);
    // Only player 1 closes the roster.
    a.SendKind(HubKind::Close);
    for (Station* s : {&a, &b, &c}) {
        const HubMessage r = s->Expect(HubKind::Roster);
        ASSERT_EQ(r.Players.size(), 3u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.Players[static_cast<std::size_t>(k)], Player(k + 1));
        EXPECT_EQ(r.ComputerShips, 2) << "player 1's setting";
        EXPECT_EQ(r.Delay, 4);
    }
    EXPECT_TRUE(c.Got.empty()) << "a joiner hears of nobody but those after it";
}

TEST_F(HubServerTest, SomeoneLeavingTheJoinIsToldToAllAndTheNumbersCloseUp) {
    Hub hub;
    Station a, b, c;
    a.Join(hub.Port, 1);
    b.Join(hub.Port, 2);
    c.Join(hub.Port, 3);
    b.Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
    EXPECT_EQ(a.Expect(HubKind::Found).SlotNumber, 2);
    EXPECT_EQ(a.Expect(HubKind::Found).SlotNumber, 3);
    EXPECT_EQ(a.Expect(HubKind::JoinLeft).SlotNumber, 2);
    EXPECT_EQ(c.Expect(HubKind::JoinLeft).SlotNumber, 2);
    EXPECT_EQ(c.Expect(HubKind::Welcome).SlotNumber, 2) << "the third moved up";
    Station d;
    EXPECT_EQ(d.Join(hub.Port, 4), 3);
    a.SendKind(HubKind::Close);
    const HubMessage r = d.Until(HubKind::Roster);
    ASSERT_EQ(r.Players.size(), 3u);
    EXPECT_EQ(r.Players[1], Player(3));
    EXPECT_EQ(r.Players[2], Player(4));
}

TEST_F(HubServerTest, ConnectionsThatMayNotJoinAreClosedWithTheirReason) {
    struct Case {
        const char* Name;
        std::string Password;
        // Brings the hub to where the station's connection is refused; the station joins with
        // `word` (when `joins`) or only connects.
        int Before;        // stations joined first (the roster closed by player 1 when > 0 and `close`)
        bool Close;
        std::uint32_t Hello;
        bool Joins;
        std::string Word;
        HubRefusal Reason;
        int Millis;
    };
    const Case cases[] = {
        {"wrong version", "", 0, false, HubHello + 1, false, "", HubRefusal::WrongVersion, 2000},
        {"the game started", "", 2, true, HubHello, false, "", HubRefusal::Started, 2000},
        {"sixteen have joined", "", HubPlayersMost, false, HubHello, false, "", HubRefusal::Full, 2000},
        {"wrong password", "hunter2", 0, false, HubHello, true, "hunter3", HubRefusal::WrongPassword, 2000},
        {"no password where one is asked", "hunter2", 0, false, HubHello, true, "", HubRefusal::WrongPassword, 2000},
        {"never joined", "", 0, false, HubHello, false, "", HubRefusal::TooSlow, 4000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        HubServerOptions o;
        o.Password = k.Password;
        Hub hub(o);
        std::vector<std::unique_ptr<Station>> before;
        for (int n = 0; n < k.Before; ++n) {
            before.push_back(std::make_unique<Station>());
            before.back()->Join(hub.Port, n + 1, k.Password);
        }
        if (k.Close) before.front()->SendKind(HubKind::Close);
        if (!before.empty()) before.back()->Until(HubKind::Roster);
        Station s;
        const std::uint64_t t0 = RealTimeMicros();
        s.Connect(hub.Port, k.Hello);
        if (k.Joins) s.SendJoin(s.Expect(HubKind::Challenge), 1, k.Word);
        EXPECT_EQ(s.ClosedWith(k.Millis), static_cast<std::uint32_t>(k.Reason));
        EXPECT_FALSE(s.TimedOut);
        if (k.Reason == HubRefusal::TooSlow) {
            EXPECT_GE(RealTimeMicros() - t0, HubJoinMillis * 1000ull - 100000);
        }
        // and nobody already in heard of it
        for (auto& b : before) {
            b->Take();
            for (const HubMessage& m : b->Got)
                if (m.Kind == HubKind::Found) {
                    EXPECT_LE(m.SlotNumber, k.Before);
                }
        }
    }
}


TEST_F(HubServerTest, NonsenseDropsOnlyItsSender) {
    struct Case {
        const char* Name;
        bool InBattle;
        std::function<void(Station&)> Say;
    };
    const Case cases[] = {
        {"bytes that are no message", false, [](Station& s) { s.SendBytes({'J', 1, 2}); }},
        {"a message going the other way", false, [](Station& s) { s.SendBytes({'W', 1}); }},
        {"a second join", false, [](Station& s) {
             HubMessage c;
             s.SendJoin(c, 5, "");
         }},
        {"close from a player other than the first", false, [](Station& s) { s.SendKind(HubKind::Close); }},
        {"ready before the roster", false, [](Station& s) { s.SendKind(HubKind::Ready); }},
        {"junk in the battle", true, [](Station& s) { s.SendBytes({0xFF, 0, 0}); }},
        {"a hash of a frame not played", true, [](Station& s) {
             HubMessage h;
             h.Kind = HubKind::Hash;
             h.Frame = 5000;
             s.Send(h);
         }},
        {"inputs far past the newest set", true, [](Station& s) {
             HubMessage m;
             m.Kind = HubKind::Inputs;
             m.First = 1000;
             m.Inputs = {{1, 1}};
             s.Send(m);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        HubServerOptions o;
        o.FixedDelay = 2;
        Hub hub(o);
        std::vector<std::unique_ptr<Station>> s;
        for (int n = 0; n < 3; ++n) {
            s.push_back(std::make_unique<Station>());
            s.back()->Join(hub.Port, n + 1);
        }
        if (k.InBattle) {
            s[0]->SendKind(HubKind::Close);
            for (auto& st : s) st->Until(HubKind::Roster);
            Started(s);
        }
        k.Say(*s[1]);
        EXPECT_EQ(s[1]->ClosedWith(), static_cast<std::uint32_t>(HubRefusal::BadMessage));
        if (!k.InBattle) {
            EXPECT_EQ(s[0]->Expect(HubKind::Found).SlotNumber, 2);
            EXPECT_EQ(s[0]->Expect(HubKind::Found).SlotNumber, 3);
            EXPECT_EQ(s[0]->Expect(HubKind::JoinLeft).SlotNumber, 2);
            EXPECT_EQ(s[2]->Until(HubKind::Welcome).SlotNumber, 2);
            s[0]->SendKind(HubKind::Close);
            EXPECT_EQ(s[2]->Until(HubKind::Roster).Players.size(), 2u);
        } else {
            std::vector<Play> plays{Play(s[0].get(), 1), Play(s[2].get(), 3)};
            ASSERT_TRUE(PlayTo(plays, 10));
            // Slot 2 went at one frame, the others play on.
            int gone = 0;
            for (const auto& [f, set] : plays[0].Sets) {
                EXPECT_EQ(set.Present & 0b101, 0b101) << f;
                gone += set.Gone == 0b010;
            }
            EXPECT_EQ(gone, 1);
        }
        EXPECT_FALSE(s[0]->Closed);
        EXPECT_FALSE(s[2]->Closed);
    }
}

TEST_F(HubServerTest, EveryFrameComesCompleteAndInOrderAfterSeededFirstFrames) {
    HubServerOptions o;
    o.FixedDelay = 3;
    Hub hub(o);
    std::vector<HubMessage> rosters;
    auto s = Gathered(hub, 3, &rosters);
    EXPECT_EQ(rosters[0].Delay, 3);
    Started(s);
    std::vector<Play> plays;
    for (int k = 0; k < 3; ++k) plays.emplace_back(s[static_cast<std::size_t>(k)].get(), k + 1);
    ASSERT_TRUE(PlayTo(plays, 150));
    for (const Play& p : plays) {
        for (std::uint32_t f = 1; f <= 150; ++f) {
            ASSERT_TRUE(p.Sets.count(f)) << f;
            const HubSet& set = p.Sets.at(f);
            EXPECT_EQ(set.Present, 0b111) << f;
            EXPECT_EQ(set.Gone, 0) << f;
            EXPECT_EQ(set.Delay, 3) << f;
            for (int slot = 1; slot <= 3; ++slot) {
                const HubInput want = f <= 3 ? HubInput{} : Play::InputOf(slot, f);
                EXPECT_EQ(set.Slot[static_cast<std::size_t>(slot - 1)], want) << "frame " << f << " slot " << slot;
            }
        }
        EXPECT_EQ(p.Sets, plays[0].Sets);
    }
}

TEST_F(HubServerTest, AStationThatDropsOutGoesAtTheFirstFrameNotYetOut) {
    enum class Way { Goodbye, Silence, NoInputs };
    struct Case {
        const char* Name;
        Way How;
    } const cases[] = {
        {"disconnects", Way::Goodbye},
        {"falls silent (the battle's time-out)", Way::Silence},
        {"stays connected but sends no inputs", Way::NoInputs},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        HubServerOptions o;
        o.FixedDelay = 2;
        Hub hub(o);
        std::vector<std::unique_ptr<Station>> s;
        for (int n = 0; n < 3; ++n) {
            // The third station's link is served only when it is asked, so it can fall silent.
            s.push_back(std::make_unique<Station>(n == 2 && k.How == Way::Silence ? machine::HubLinkThread::Own
                                                                                  : machine::HubLinkThread::Game));
            s.back()->Join(hub.Port, n + 1);
        }
        s[0]->SendKind(HubKind::Close);
        for (auto& st : s) st->Until(HubKind::Roster);
        Started(s);
        std::vector<Play> plays;
        for (int n = 0; n < 3; ++n) plays.emplace_back(s[static_cast<std::size_t>(n)].get(), n + 1);
        ASSERT_TRUE(PlayTo(plays, 30));
        const std::uint64_t t0 = RealTimeMicros();
        plays[2].Playing = false;
        if (k.How == Way::Goodbye) s[2]->Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
        ASSERT_TRUE(PlayTo(plays, 60, 8000));
        if (k.How != Way::Goodbye) {
            EXPECT_GE(RealTimeMicros() - t0, 1500000u) << "given up on before its time-out";
            EXPECT_LT(RealTimeMicros() - t0, 4000000u);
        }
        if (k.How == Way::NoInputs) {
            EXPECT_EQ(s[2]->ClosedWith(), static_cast<std::uint32_t>(HubRefusal::TooSlow));
        }
        for (int n = 0; n < 2; ++n) {
            std::uint32_t g = 0;
            for (const auto& [f, set] : plays[static_cast<std::size_t>(n)].Sets) {
                if (set.Gone & 0b100) {
                    EXPECT_EQ(g, 0u) << "gone twice";
                    g = f;
                }
                EXPECT_EQ((set.Present & 0b100) != 0, g == 0) << f;
                EXPECT_EQ(set.Present & 0b011, 0b011) << f;
            }
            // It gave inputs up to 31 + the delay; its departure is at a frame after its last one
            // played, and no later than the first it gave no input for.
            EXPECT_GT(g, 30u);
            EXPECT_LE(g, 30u + 1 + 2 + 1);
        }
    }
}

TEST_F(HubServerTest, HashesAreRelayedToAllWithTheSendersSlot) {
    HubServerOptions o;
    o.FixedDelay = 2;
    Hub hub(o);
    auto s = Gathered(hub, 3);
    Started(s);
    std::vector<Play> plays;
    for (int k = 0; k < 3; ++k) plays.emplace_back(s[static_cast<std::size_t>(k)].get(), k + 1);
    ASSERT_TRUE(PlayTo(plays, 10));
    HubMessage h;
    h.Kind = HubKind::Hash;
    h.Frame = 7;
    h.Hash = 0xFEEDFACE12345678ull;
    s[1]->Send(h);
    for (Play& p : plays) {
        std::vector<HubMessage> others;
        const std::uint64_t until = RealTimeMicros() + 2000000;
        while (others.empty() && RealTimeMicros() < until) {
            p.At->Pump(2000);
            p.Take(&others);
        }
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others[0].SlotNumber, 2) << "the slot of the connection it came on";
        EXPECT_EQ(others[0].Frame, 7u);
        EXPECT_EQ(others[0].Hash, h.Hash);
    }
    // The same frame again is not relayed twice: the sender is dropped.
    s[1]->Send(h);
    EXPECT_EQ(s[1]->ClosedWith(), static_cast<std::uint32_t>(HubRefusal::BadMessage));
}

TEST_F(HubServerTest, TheStationWhoseInputsComeFirstIsToldItsLead) {
    HubServerOptions o;
    o.FixedDelay = 3;
    Hub hub(o);
    auto s = Gathered(hub, 2);
    Started(s);
    std::vector<Play> plays{Play(s[0].get(), 1), Play(s[1].get(), 2)};
    // Each station keeps a clock of frames of 10 ms; the second's runs 5 ms behind the first's.
    // In frame f a station sends up to f + D, whatever sets it holds.
    const std::uint64_t frameMicros = 10000, behind = 5000;
    const std::uint64_t t0 = RealTimeMicros();
    std::array<std::uint32_t, 2> frame{0, 0};
    while (frame[1] < 150 && RealTimeMicros() - t0 < 10000000) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::uint64_t due = t0 + (frame[k] + 1) * frameMicros + (k == 1 ? behind : 0);
            if (RealTimeMicros() >= due) plays[k].SendInputsTo(++frame[k] + 3);
            plays[k].Take();
        }
        plays[0].At->Pump(500);
    }
    ASSERT_EQ(frame[1], 150u);
    std::printf("[ lead ] first station %.1f ms, second %.1f ms\n", plays[0].Lead / 10.0, plays[1].Lead / 10.0);
    EXPECT_GT(plays[0].Lead, 30); // 5 ms, give or take the loopback and the machine's load
    EXPECT_LT(plays[0].Lead, 70);
    EXPECT_LT(plays[1].Lead, 10);
    EXPECT_GE(plays[1].Lead, 0);
}

namespace {

// A relay between stations and the hub that holds every datagram, both ways, for a span that
// can be changed as it runs: a longer way to the hub.
class SlowRelay {
  public:
    std::atomic<std::uint32_t> HoldMicros{0};
    explicit SlowRelay(std::uint16_t hubPort) {
        Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &n);
        Port = ntohs(a.sin_port);
        HubAt = a;
        HubAt.sin_port = htons(hubPort);
        Worker = std::thread([this] { Run(); });
    }
    ~SlowRelay() {
        Stop = true;
        Worker.join();
        close(Fd);
    }
    std::uint16_t Port = 0;
    // Every byte that went through, both ways.
    std::vector<std::uint8_t> Through() {
        const std::lock_guard<std::mutex> hold(SeenLock);
        return Seen;
    }

  private:
    std::mutex SeenLock;
    std::vector<std::uint8_t> Seen;
    struct Held {
        std::uint64_t Due;
        sockaddr_in To;
        std::vector<std::uint8_t> Data;
    };
    void Run() {
        sockaddr_in station{};
        std::deque<Held> waiting;
        std::uint8_t buffer[4096];
        while (!Stop) {
            const std::uint64_t now = RealTimeMicros();
            while (!waiting.empty() && waiting.front().Due <= now) {
                const Held& h = waiting.front();
                sendto(Fd, h.Data.data(), h.Data.size(), 0, reinterpret_cast<const sockaddr*>(&h.To), sizeof h.To);
                waiting.pop_front();
            }
            pollfd p{Fd, POLLIN, 0};
            if (poll(&p, 1, 1) <= 0) continue;
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0) continue;
            const bool fromHub = from.sin_port == HubAt.sin_port;
            if (!fromHub) station = from;
            if (fromHub && station.sin_port == 0) continue;
            {
                const std::lock_guard<std::mutex> hold(SeenLock);
                Seen.insert(Seen.end(), buffer, buffer + got);
            }
            waiting.push_back({RealTimeMicros() + HoldMicros, fromHub ? station : HubAt,
                               std::vector<std::uint8_t>(buffer, buffer + got)});
        }
    }
    int Fd = -1;
    sockaddr_in HubAt{};
    std::atomic<bool> Stop{false};
    std::thread Worker;
};

// Stations playing on clocks of their own (frames of 1/70 s), each sending up to f + D in
// frame f and going on to the next frame only once it holds the set of this one, for
// `micros` of real time; the sets' delays, frame by frame, as the first station got them.
void PlayOnClocks(std::vector<Play>& plays, std::uint64_t micros, std::vector<std::uint32_t>& frame) {
    const std::uint64_t t0 = RealTimeMicros();
    frame.resize(plays.size(), 0);
    std::vector<std::uint64_t> next(plays.size(), t0);
    while (RealTimeMicros() - t0 < micros) {
        for (std::size_t k = 0; k < plays.size(); ++k) {
            Play& p = plays[k];
            p.Take();
            if (RealTimeMicros() < next[k] || p.Held < frame[k]) continue;
            ++frame[k];
            next[k] += 1000000 / 70;
            p.SendInputsTo(frame[k] + static_cast<std::uint32_t>(p.Delay() ? p.Delay() : 1));
        }
        plays[0].At->Pump(500);
    }
}

} // namespace

TEST_F(HubServerTest, TheDelayFollowsTheRoundTripAFrameASecondUnlessFixed) {
    struct Case {
        const char* Name;
        int Fixed;
    } const cases[] = {{"chosen", 0}, {"fixed", 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        HubServerOptions o;
        o.FixedDelay = k.Fixed;
        Hub hub(o);
        SlowRelay relay(hub.Port);
        Station a, b;
        a.Join(hub.Port, 1);
        b.Join(relay.Port, 2);
        a.SendKind(HubKind::Close);
        const int first = a.Until(HubKind::Roster).Delay;
        b.Until(HubKind::Roster);
        if (k.Fixed) EXPECT_EQ(first, k.Fixed);
        else EXPECT_LE(first, 3) << "on the loopback";
        a.SendKind(HubKind::Ready);
        b.SendKind(HubKind::Ready);
        a.Until(HubKind::Go);
        b.Until(HubKind::Go);
        std::vector<Play> plays{Play(&a, 1), Play(&b, 2)};
        std::vector<std::uint32_t> frames;
        PlayOnClocks(plays, 1000000, frames);
        // 60 ms each way: a round trip of 120 ms wants a delay of 10 or so.
        relay.HoldMicros = 60000;
        // (a fixed delay has nothing to follow: a shorter look does)
        PlayOnClocks(plays, k.Fixed ? 2000000 : 5500000, frames);
        const std::uint32_t grown = plays[0].Held;
        relay.HoldMicros = 0;
        PlayOnClocks(plays, k.Fixed ? 1000000 : 4500000, frames);
        const std::uint32_t last = plays[0].Held;
        ASSERT_GT(last, grown);
        int most = 0, changes = 0;
        for (std::uint32_t f = 1; f <= last; ++f) {
            ASSERT_TRUE(plays[0].Sets.count(f)) << f;
            const int d = plays[0].Sets.at(f).Delay;
            EXPECT_EQ(plays[1].Sets.count(f) ? plays[1].Sets.at(f).Delay : d, d) << "the stations differ at " << f;
            if (f > 1) {
                const int before = plays[0].Sets.at(f - 1).Delay;
                EXPECT_LE(std::abs(d - before), 1) << "a jump at frame " << f;
                changes += d != before;
            }
            most = std::max(most, d);
        }
        const int end = plays[0].Sets.at(last).Delay;
        std::printf("[ delay ] %s: first %d, most %d, at the end %d, %d changes in %u frames\n", k.Name, first, most, end,
                    changes, last);
        if (k.Fixed) {
            EXPECT_EQ(most, k.Fixed);
            EXPECT_EQ(changes, 0);
        } else {
            EXPECT_GE(most, first + 3) << "it did not grow with the round trip";
            EXPECT_LE(most, 14);
            EXPECT_LT(end, most) << "it did not shrink again";
            // at most a step a second over the 11 s
            EXPECT_LE(changes, 12);
        }
    }
}

namespace {

// A flood from another address (127.0.0.2): connection requests at `connectsPerMilli` a
// millisecond and junk datagrams beside them, until it is stopped; it counts the
// connections the hub took on (each answered request names the peer number it gave).
class Flood {
  public:
    Flood(std::uint16_t hubPort, int connectsPerMilli, int junkPerMilli) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002);
        for (int& fd : Fds) {
            fd = socket(AF_INET, SOCK_DGRAM, 0);
            int size = 1 << 20;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        }
        To.sin_family = AF_INET;
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        To.sin_port = htons(hubPort);
        Worker = std::thread([this, connectsPerMilli, junkPerMilli] { Run(connectsPerMilli, junkPerMilli); });
    }
    ~Flood() { Finish(); }
    void Finish() {
        Stop = true;
        if (Worker.joinable()) Worker.join();
        for (int fd : Fds)
            if (fd >= 0) close(fd);
        Fds = {-1, -1};
    }
    std::atomic<std::uint64_t> Connects{0}, Junk{0};
    std::set<std::uint16_t> Taken; // read after Finish

  private:
    void Run(int connectsPerMilli, int junkPerMilli) {
        std::mt19937 draw(34460);
        std::uint16_t peer = 0;
        std::uint8_t buffer[2048];
        while (!Stop) {
            for (int k = 0; k < connectsPerMilli; ++k) {
                const std::vector<std::uint8_t> d = EnetConnectDatagram(peer, static_cast<std::uint32_t>(draw()), HubHello);
                peer = static_cast<std::uint16_t>((peer + 1) % 0x0FFF);
                sendto(Fds[0], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&To), sizeof To);
                ++Connects;
            }
            for (int k = 0; k < junkPerMilli; ++k) {
                std::vector<std::uint8_t> d(draw() % 1500);
                for (auto& x : d) x = static_cast<std::uint8_t>(draw());
                // Some look like ENet's for the real players' peer numbers.
                if (d.size() >= 12 && k % 2 == 0) {
                    d[0] = 0;
                    d[1] = static_cast<std::uint8_t>(draw() % 4);
                    d[8] = static_cast<std::uint8_t>(0x80 | (draw() % 12));
                }
                sendto(Fds[1], d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&To), sizeof To);
                ++Junk;
            }
            // What the hub answered.
            for (;;) {
                const ssize_t got = recv(Fds[0], buffer, sizeof buffer, MSG_DONTWAIT);
                if (got < 2) break;
                Taken.insert(static_cast<std::uint16_t>((buffer[0] << 8 | buffer[1]) & 0x0FFF));
            }
            const timespec span{0, 1000000};
            nanosleep(&span, nullptr);
        }
    }
    std::array<int, 2> Fds{-1, -1};
    sockaddr_in To{};
    std::atomic<bool> Stop{false};
    std::thread Worker;
};

} // namespace

TEST_F(HubServerTest, AFloodOfConnectionsAndJunkNeitherKeepsPlayersOutNorSlowsTheBattle) {
    HubServerOptions o;
    o.FixedDelay = 3;
    Hub hub(o);
    Flood flood(hub.Port, 2, 20);
    // Strangers of the players' own address that connect and never join take their share too.
    std::vector<std::unique_ptr<Station>> idle;
    for (int k = 0; k < 6; ++k) {
        idle.push_back(std::make_unique<Station>());
        idle.back()->Connect(hub.Port);
    }
    const timespec settle{0, 300000000};
    nanosleep(&settle, nullptr); // the flood has filled its share by now
    Station a, b;
    std::uint64_t t0 = RealTimeMicros();
    EXPECT_EQ(a.Join(hub.Port, 1), 1);
    const std::uint64_t firstJoin = RealTimeMicros() - t0;
    t0 = RealTimeMicros();
    EXPECT_EQ(b.Join(hub.Port, 2), 2);
    const std::uint64_t secondJoin = RealTimeMicros() - t0;
    EXPECT_LT(firstJoin, 500000u);
    EXPECT_LT(secondJoin, 500000u);
    a.SendKind(HubKind::Close);
    a.Until(HubKind::Roster);
    b.Until(HubKind::Roster);
    a.SendKind(HubKind::Ready);
    b.SendKind(HubKind::Ready);
    a.Until(HubKind::Go);
    b.Until(HubKind::Go);
    std::vector<Play> plays{Play(&a, 1), Play(&b, 2)};
    std::vector<std::uint32_t> frames;
    PlayOnClocks(plays, 2000000, frames);
    flood.Finish();
    std::printf("[ flood ] %llu connection requests (%zu taken on in all, a share at a time) and %llu junk datagrams; "
                "joins in %.1f and %.1f ms; %u and %u frames in 2 s\n",
                static_cast<unsigned long long>(flood.Connects.load()), flood.Taken.size(),
                static_cast<unsigned long long>(flood.Junk.load()), static_cast<double>(firstJoin) / 1000,
                static_cast<double>(secondJoin) / 1000, frames[0], frames[1]);
    EXPECT_GE(flood.Connects.load(), 1000u);
    // The hub took the flood's requests up to the share of one address and no further at a
    // time (those it gave up on free their slots, so over the run a few more get a turn).
    EXPECT_GE(flood.Taken.size(), 1u);
    EXPECT_LE(flood.Taken.size(), static_cast<std::size_t>(3 * machine::HubPeersPerAddress));
    for (std::uint32_t f : frames) EXPECT_GE(f, 130u) << "the battle fell behind its 140 frames";
    // The idle strangers were sent away when the roster closed.
    for (auto& s : idle) EXPECT_EQ(s->ClosedWith(), static_cast<std::uint32_t>(HubRefusal::Started));
}

TEST_F(HubServerTest, AfterEveryStationOfABattleHasGoneANewGameGathers) {
    HubServerOptions o;
    o.FixedDelay = 2;
    Hub hub(o);
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        auto s = Gathered(hub, 2);
        Started(s);
        std::vector<Play> plays{Play(s[0].get(), 1), Play(s[1].get(), 2)};
        ASSERT_TRUE(PlayTo(plays, 20));
        // While the battle runs nobody else gets in.
        Station late;
        late.Connect(hub.Port);
        EXPECT_EQ(late.ClosedWith(), static_cast<std::uint32_t>(HubRefusal::Started));
        for (auto& st : s) st->Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
    }
}

TEST_F(HubServerTest, TheHostsHubRunsBesideTheGameUntilItsGameIsOver) {
    HubServerOptions o;
    o.Port = 0;
    std::string error;
    ASSERT_TRUE(StartHubInBackground(o, error)) << error;
    EXPECT_FALSE(StartHubInBackground(o, error)) << "two at once";
    EXPECT_FALSE(error.empty());
    const std::uint16_t port = BackgroundHubPort();
    ASSERT_NE(port, 0);
    {
        Station a, b;
        EXPECT_EQ(a.Join(port, 1), 1);
        EXPECT_EQ(b.Join(port, 2), 2);
        a.Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
        EXPECT_EQ(b.Until(HubKind::JoinLeft).SlotNumber, 1);
        EXPECT_TRUE(BackgroundHubRunning()) << "one player is still there";
    }
    // Both gone: the game is over and so is the hub.
    const std::uint64_t until = RealTimeMicros() + 2000000;
    while (BackgroundHubRunning() && RealTimeMicros() < until) {
        const timespec span{0, 10000000};
        nanosleep(&span, nullptr);
    }
    EXPECT_FALSE(BackgroundHubRunning());
    EXPECT_EQ(BackgroundHubPort(), 0);
    // and another can be started, and stopped from outside while it gathers
    ASSERT_TRUE(StartHubInBackground(o, error)) << error;
    Station c;
    c.Join(BackgroundHubPort(), 1);
    StopBackgroundHub();
    EXPECT_FALSE(BackgroundHubRunning());
    EXPECT_EQ(c.ClosedWith(), static_cast<std::uint32_t>(HubRefusal::HubClosed));
}

TEST_F(HubServerTest, AServerOfItsOwnServesUntilASignalAndThenEndsCleanly) {
    // A free UDP port for it.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    const std::uint16_t port = ntohs(a.sin_port);
    close(fd);
    HubServerOptions o;
    o.Port = port;
    o.BindAddress = "127.0.0.1";
    std::atomic<int> code{-1};
    std::thread server([&] { code = RunHubServer(o); });
    Station s;
    // It listens once it answers.
    const std::uint64_t until = RealTimeMicros() + 3000000;
    int slot = 0;
    while (slot == 0 && RealTimeMicros() < until) {
        s.Closed = false;
        s.Link.Close();
        s.Connect(port);
        if (s.Next(300)) {
            s.SendJoin(HubMessage{}, 1, "");
            slot = s.Until(HubKind::Welcome).SlotNumber;
        }
    }
    ASSERT_EQ(slot, 1);
    // The handler is in place while it serves: the signal ends the loop, not the program.
    kill(getpid(), SIGTERM);
    server.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(s.ClosedWith(), static_cast<std::uint32_t>(HubRefusal::HubClosed));
    // A port it cannot have: a clear failure.
    HubServerOptions bad;
    bad.BindAddress = "not an address";
    EXPECT_EQ(RunHubServer(bad), 1);
}

TEST_F(HubServerTest, TheRightPasswordJoinsAndTheWordIsNeitherSentNorWritten) {
    const std::string word = "correct horse";
    testing::internal::CaptureStderr();
    {
        HubServerOptions o;
        o.Password = word;
        Hub hub(o);
        SlowRelay relay(hub.Port);
        Station a, b;
        EXPECT_EQ(a.Join(relay.Port, 1, word), 1);
        b.Connect(relay.Port);
        b.SendJoin(b.Expect(HubKind::Challenge), 2, "correct horsE");
        EXPECT_EQ(b.ClosedWith(), static_cast<std::uint32_t>(HubRefusal::WrongPassword));
        const std::vector<std::uint8_t> seen = relay.Through();
        EXPECT_GT(seen.size(), 200u);
        EXPECT_EQ(std::search(seen.begin(), seen.end(), word.begin(), word.begin() + 7), seen.end())
            << "the word crossed the line";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("a password is asked"), std::string::npos);
    EXPECT_EQ(said.find("horse"), std::string::npos) << said;
}
