#include "link/net/netjoin.h"

#include <array>
#include <cstring>
#include <deque>

#include "graphics/modes.h"
#include "link/net/joinwatch.h"
#include "link/net/netdriver.h"
#include "link/net/netstations.h"
#include "link/net/netwait.h"
#include "link/ring/netring.h"
#include "services/keyboard.h"

namespace {

constexpr std::uint8_t Probe = 255;
constexpr std::uint8_t RosterClosed = 254;
constexpr std::uint8_t OfferCode = 1;
constexpr std::uint8_t AcceptCode = 2;
constexpr std::uint8_t CountCode = 3;

void Say(const LinkListener& report, const std::string& line = {}) {
    report({LinkEventKind::Line, line});
}

void WaitRetraces(int n) {
    for (int i = 0; i < n; ++i) WaitRetrace();
}

bool IsProbe(const LinkMessage& m) {
    return m.Token == Probe && m.Value1 == Probe && m.Value2 == Probe;
}
bool IsOffer(const LinkMessage& m) {
    return m.Token == 0 && m.Value1 == OfferCode;
}
bool IsAcceptance(const LinkMessage& m) {
    return m.Token == 0 && m.Value1 == AcceptCode;
}
bool IsRosterClosed(const LinkMessage& m) {
    return m.Value1 == RosterClosed && m.Value2 == RosterClosed;
}

// Node addresses compare as the six bytes, first byte first.
bool NodeBefore(const std::uint8_t* a, const std::uint8_t* b) {
    return std::memcmp(a, b, 6) < 0;
}
const std::uint8_t* OwnNode() {
    return OwnAddress + 4;
}
bool FromMe(const NetArrival& a) {
    return std::memcmp(a.Node, OwnNode(), 6) == 0;
}

// What the join looked at to decide who it is, and kept so that nothing is lost.
std::deque<NetArrival> Pending;

bool NextArrival(NetArrival& a) {
    if (!Pending.empty()) {
        a = Pending.front();
        Pending.pop_front();
        return true;
    }
    return PollNetArrival(a);
}

// The join's waits: the kept arrivals first, then the network.
template <typename Wanted> LinkOutcome Wait(Wanted wanted, NetArrival& a, NetWaitRules rules) {
    auto seen = [&wanted](const NetArrival& x) {
        JoinWatchHeard(x);
        return wanted(x);
    };
    while (!Pending.empty()) {
        a = Pending.front();
        Pending.pop_front();
        if (seen(a)) return LinkOutcome::Done;
    }
    return WaitNetArrival(seen, a, rules);
}

LinkOutcome JoinTurn() {
    return JoinWatchTurn() ? LinkOutcome::Done : LinkOutcome::Lost;
}

// The join's watch on its stations, for as long as the join runs after its start.
struct Watch {
    Watch() {
        JoinWatchStart();
        SetNetWaitTurn(JoinTurn);
    }
    ~Watch() {
        SetNetWaitTurn(nullptr);
        JoinWatchStop();
    }
};

const NetWaitRules JoinRules{true, true, true};

// ---- Whose address is whose ------------------------------------------------------------------

// From the count relay on, a message's token says who sent it: the relay's (k, 3, c) comes
// from player k - 1, and on the ring of players 1..c a message with token t from the player
// before t. Every station hears every one of them, so each learns the same addresses, and a
// player heard from two addresses (or an address as two players) is a stranger's doing.
int LearntCount = 0;  // c once the relay has gone round
int Contradicted = 0; // the player whose address two messages disagree on

void Learn(const NetArrival& a) {
    JoinWatchHeard(a);
    const LinkMessage& m = a.Message;
    int slot = 0;
    if (m.Value1 == CountCode && m.Token >= 2 && m.Token <= 17) slot = m.Token - 1;
    if (LearntCount > 0 && m.Value1 >= 4 && m.Value1 <= 6 && m.Token >= 1 && m.Token <= LearntCount)
        slot = m.Token == 1 ? LearntCount : m.Token - 1;
    if (slot == 0) return;
    if (StationClaim(slot, a.Node))
        JoinWatchAdd(a.Node, slot);
    else if (Contradicted == 0)
        Contradicted = slot;
}

// The relay and the roster exchange learn addresses while they run.
struct Learning {
    explicit Learning(int localSlot) {
        LearntCount = 0;
        Contradicted = 0;
        StationClaim(localSlot, OwnNode());
        WatchNetArrivals(Learn);
    }
    ~Learning() { WatchNetArrivals(nullptr); }
};

LinkOutcome Contradiction(const LinkListener& report) {
    report({LinkEventKind::Refused, "player " + std::to_string(Contradicted) + " speaks from two addresses"});
    return LinkOutcome::Refused;
}

// ---- Who this station is -------------------------------------------------------------------

// Sends the probe, waits for one to come back and lets the network settle. Player 1 when
// nothing says a game is gathering: no offer of a numbered game and no unnumbered message but
// probes, and no probe from a station whose node address comes before this one's (two
// stations starting together: the lower one gathers). A numbered game that sends anything but
// offers is past its gathering: it plays on beside us. `game` is the one gathering (0 when
// none is, or when it has no number). Two gathering at once: the player is told and nothing
// is joined.
LinkOutcome DecideRole(bool& playerOne, std::uint32_t& game, const LinkListener& report) {
    SendNetMessage(Probe, Probe, Probe);
    bool gameSeen = false;
    bool lowerProbe = false;
    bool twoGames = false;
    game = 0;
    auto note = [&](const NetArrival& a) {
        if (IsProbe(a.Message)) {
            if (!FromMe(a) && NodeBefore(a.Node, OwnNode())) lowerProbe = true;
        } else if (a.Game == 0 || IsOffer(a.Message)) {
            if (gameSeen && a.Game != game) twoGames = true;
            gameSeen = true;
            game = a.Game;
        }
    };
    NetArrival a;
    const LinkOutcome e = Wait(
        [&](const NetArrival& x) {
            note(x);
            return x.Message.Token == Probe;
        },
        a, JoinRules);
    if (e != LinkOutcome::Done) return e;
    WaitRetraces(50);
    while (PollNetArrival(a)) {
        note(a);
        Pending.push_back(a);
    }
    if (twoGames) {
        report({LinkEventKind::Refused,
                "Two games are gathering on this socket: wait until one has started, or "
                "change the socket"});
        return LinkOutcome::Refused;
    }
    playerOne = !gameSeen && !lowerProbe;
    return LinkOutcome::Done;
}

// Forgets what was heard of games other than `game` (0: of every numbered game).
void KeepPendingTo(std::uint32_t game) {
    std::erase_if(Pending, [game](const NetArrival& a) { return a.Game != 0 && a.Game != game; });
}

// ---- Player 1 --------------------------------------------------------------------------------

LinkOutcome GatherPlayers(int& count, const LinkListener& report) {
    Say(report, "You are player number 1");
    Say(report, "Waiting for more players, press space when ready to start game");
    int n = 1;
    bool space = false;
    do {
        ++n;
        SendNetMessage(0, OfferCode, static_cast<std::uint8_t>(n));
        for (;;) {
            while (KeyPressed()) {
                const std::uint8_t k = ReadKey();
                if (k == 27) return LinkOutcome::Left;
                if (k == ' ') space = true;
            }
            if (space) break;
            // The players who have joined wait for the roster to close: they hear that this
            // station is still there (the watch says so), however long its player takes.
            if (!JoinWatchTurn()) return LinkOutcome::Lost;
            NetArrival a;
            if (!NextArrival(a)) {
                WaitRetrace();
                continue;
            }
            JoinWatchHeard(a);
            if (a.Message.Value1 == Probe) SendNetMessage(0, OfferCode, static_cast<std::uint8_t>(n));
            // Only a joiner's acceptance counts: battle or ring traffic with the same values
            // is not one.
            if (IsAcceptance(a.Message) && a.Message.Value2 == n) {
                JoinWatchAdd(a.Node, n);
                break;
            }
        }
        if (!space) report({LinkEventKind::PlayerFound, "Found Player number " + std::to_string(n), n});
    } while (n != 16 && !space);
    if (space) --n;
    count = n;
    SendNetMessage(RosterClosed, RosterClosed, RosterClosed);
    WaitRetraces(50);
    return LinkOutcome::Done;
}

// ---- Joiner ----------------------------------------------------------------------------------

// Waits for an offer, takes it, and holds the number until the roster closes. Two joiners
// that took the same offer both hear both acceptances: the one with the lower node address
// keeps the number, the other takes the next offer. A message of a game past its gathering
// means this station came too late.
// Until it accepts an offer the station may not know the game's number (it probed together
// with player 1); it keeps to the number of the offer it accepts.
LinkOutcome JoinGame(int& localSlot, std::uint32_t game, const LinkListener& report) {
    Say(report, "Requesting game join...");
    Array1<bool, 16> taken{}; // numbers another station has accepted (before us, or lower)
    Array1<std::array<std::uint8_t, 6>, 16> takenBy{};
    int held = 0;
    int latestOffer = 0;
    bool everHeld = false;
    std::uint32_t offerGame = 0;
    std::array<std::uint8_t, 6> offerNode{}; // player 1's, from its latest offer
    auto accept = [&](int n) {
        if (game == 0 && offerGame != 0) {
            game = offerGame;
            KeepToGame(game);
        }
        SendNetMessage(0, AcceptCode, static_cast<std::uint8_t>(n));
        JoinWatchAdd(offerNode.data(), 1);
        Say(report, "Successful, You are player number " + std::to_string(n));
        Say(report, "Please wait for other players...");
        held = n;
        everHeld = true;
    };
    for (;;) {
        NetArrival a;
        bool failed = false;
        const LinkOutcome e = Wait(
            [&](const NetArrival& x) {
                const LinkMessage& m = x.Message;
                if (m == KeepAlive || IsProbe(m)) return false;
                // Another game's business (with no number yet, only offers are ours to take).
                if (x.Game != 0 && x.Game != game && (game != 0 || !IsOffer(m))) return false;
                if (IsAcceptance(m)) {
                    const int n = m.Value2;
                    if (FromMe(x) || n < 2 || n > 16) return false;
                    if (!taken[n] || NodeBefore(x.Node, takenBy[n].data())) {
                        taken[n] = true;
                        std::memcpy(takenBy[n].data(), x.Node, 6);
                    }
                    // Our number went to a station with a lower address: look for another.
                    if (n == held && NodeBefore(x.Node, OwnNode())) return true;
                    return false;
                }
                if (IsOffer(m)) {
                    if (m.Value2 < 2 || m.Value2 > 16) {
                        failed = true;
                        return true;
                    }
                    latestOffer = m.Value2;
                    std::memcpy(offerNode.data(), x.Node, 6);
                    if (game == 0) offerGame = x.Game;
                    return held == 0 && !taken[m.Value2];
                }
                if (IsRosterClosed(m)) return true;
                // Ring or battle traffic: a game is under way.
                return held == 0;
            },
            a, JoinRules);
        if (e != LinkOutcome::Done) return e;
        if (failed) return LinkOutcome::Refused;
        const LinkMessage& m = a.Message;
        if (IsAcceptance(m)) {
            held = 0;
            if (latestOffer > 0 && !taken[latestOffer]) accept(latestOffer);
            continue;
        }
        if (IsOffer(m)) {
            accept(m.Value2);
            continue;
        }
        if (IsRosterClosed(m) && held != 0) {
            localSlot = held;
            return LinkOutcome::Done;
        }
        // Too late: the game was past its gathering, or the roster closed without us.
        if (!everHeld) report({LinkEventKind::Refused, "game already started"});
        return LinkOutcome::Refused;
    }
}

// ---- Everybody -------------------------------------------------------------------------------

// The count relay: player 1 starts it at player 2, each player hands it on, and player 1 hears
// it come back past the last one.
LinkOutcome RelayCount(int localSlot, int& count) {
    NetArrival a;
    if (localSlot == 1) {
        SendNetMessage(2, CountCode, static_cast<std::uint8_t>(count));
        const int back = count + 1;
        const LinkOutcome e =
            Wait([back](const NetArrival& x) { return x.Message.Token == back; }, a, JoinRules);
        if (e != LinkOutcome::Done) return e;
    } else {
        const LinkOutcome e = Wait(
            [localSlot](const NetArrival& x) {
                return x.Message.Token == localSlot && x.Message.Value1 == CountCode;
            },
            a, JoinRules);
        if (e != LinkOutcome::Done) return e;
        // A count that leaves this station out (it accepted as Space was pressed) or makes no
        // sense ends its part here; it does not hand the relay on.
        if (a.Message.Value2 < 1 || a.Message.Value2 > 16 || a.Message.Value2 < localSlot)
            return LinkOutcome::Refused;
        SendNetMessage(static_cast<std::uint8_t>(localSlot + 1), a.Message.Value1, a.Message.Value2);
    }
    count = a.Message.Value2;
    if (count < 1 || count > 16) return LinkOutcome::Refused;
    LearntCount = count;
    return LinkOutcome::Done;
}

LinkOutcome ShareRoster(std::uint8_t ownClass, const std::string& ownName, std::uint8_t computerShips,
                        NetRoster& r, const LinkListener& report) {
    const int me = r.LocalSlot;
    for (int s = 1; s <= 16; ++s) {
        r.Name[s] = std::string(20, ' ');
        r.Class[s] = 0;
    }
    r.Class[me] = ownClass;
    r.Name[me] = ownName.substr(0, 20);
    Say(report, "Number of players = " + std::to_string(r.Count));
    Say(report, "Player's names are :");
    RingMembers members{};
    for (int p = 1; p <= r.Count; ++p) members[p] = true;
    RingOpen(me);
    std::uint8_t record[21];
    NameRecord(r.Name[me], record);
    for (int p = 1; p <= r.Count; ++p) {
        std::uint8_t first = 4, second = ownClass;
        if (auto e = RingBroadcast(members, me, p, first, second, true); e != LinkOutcome::Done) return e;
        if (Contradicted != 0) return Contradiction(report);
        if (second < 1 || second > 9) return LinkOutcome::Refused;
        r.Class[p] = second;
        std::uint8_t got[21] = {};
        for (int k = 0; k <= 20; ++k) {
            first = 5;
            second = record[k];
            if (auto e = RingBroadcast(members, me, p, first, second, true); e != LinkOutcome::Done) return e;
            got[k] = second;
            if (k >= 1 && k <= got[0])
                report({LinkEventKind::Characters, std::string(1, static_cast<char>(second))});
        }
        Say(report);
        r.Name[p] = NameFromRecord(got);
    }
    std::uint8_t first = 6, second = computerShips;
    if (auto e = RingBroadcast(members, me, 1, first, second, true); e != LinkOutcome::Done) return e;
    if (second > 2) return LinkOutcome::Refused;
    r.ComputerShips = second;
    if (Contradicted != 0) return Contradiction(report);
    // From here on only the players' addresses are heard: a station that cannot say whose
    // address a player's is does not play.
    if (const int unheard = StationsStand(r.Count); unheard != 0) {
        report({LinkEventKind::Refused, "player " + std::to_string(unheard) + " was never heard"});
        return LinkOutcome::Refused;
    }
    return LinkOutcome::Done;
}

LinkOutcome Finish(LinkOutcome s, const LinkListener& report) {
    if (s == LinkOutcome::Lost && !JoinWatchLeaver().empty()) {
        report({LinkEventKind::Refused, JoinWatchLeaver()});
        return s;
    }
    if (s == LinkOutcome::Lost) report(LinkSilentEvent("the network"));
    if (s == LinkOutcome::Refused) report({LinkEventKind::Refused, "Can't find network or network error"});
    return s;
}

} // namespace

LinkOutcome NetworkJoin(std::uint8_t ownClass, const std::string& ownName, std::uint8_t computerShips,
                        NetRoster& roster, const LinkListener& report) {
    Pending.clear();
    StationsForget();
    roster = NetRoster{};
    if (!NetLinkSetup()) return LinkOutcome::Refused;
    KeepToGame(0); // a new join: no game yet, every one heard
    Say(report, "Establishing network link");
    Say(report, "~~~~~~~~~~~~~~~~~~~~~~~~~");
    Say(report);
    bool playerOne = false;
    std::uint32_t game = 0;
    LinkOutcome s = DecideRole(playerOne, game, report);
    if (s != LinkOutcome::Done) return Finish(s, report);
    // From here on other games on the socket are not heard; what was kept of them is dropped.
    if (playerOne) game = DrawGameNumber();
    KeepToGame(game);
    KeepPendingTo(game);
    const Watch watch;
    int count = 0;
    if (playerOne) {
        roster.LocalSlot = 1;
        s = GatherPlayers(count, report);
    } else {
        s = JoinGame(roster.LocalSlot, game, report);
    }
    if (s != LinkOutcome::Done) return Finish(s, report);
    if (playerOne) {
        // A joiner has just read the closing message; player 1 reads its own.
        NetArrival a;
        s = Wait([](const NetArrival& x) { return IsRosterClosed(x.Message); }, a, JoinRules);
        if (s != LinkOutcome::Done) return Finish(s, report);
    }
    Say(report, "All players have joined");
    const Learning learning(roster.LocalSlot);
    s = RelayCount(roster.LocalSlot, count);
    if (s == LinkOutcome::Done && Contradicted != 0) s = Contradiction(report);
    if (s != LinkOutcome::Done) return Finish(s, report);
    roster.Count = count;
    s = ShareRoster(ownClass, ownName, computerShips, roster, report);
    return Finish(s, report);
}
