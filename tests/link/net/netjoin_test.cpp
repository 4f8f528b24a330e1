// The network join against scripted stations: who becomes player 1, offers and acceptances,
// the roster closed by Space or by the sixteenth player, the count relay, the names and
// classes shared round the ring, and every way a join can fail.
#include "link/net/netjoin.h"

#include <map>

#include "fake_segment.h"
#include "graphics/modes.h"
#include "heard.h"
#include "link/net/netstations.h"
#include "link/ring/netring.h"

namespace {

using fakenet::MakeNode;
using fakenet::NetTest;
using fakenet::Node;

// Scripted stations playing the numbers in `Numbers` (node address = the number, below the
// station's own) through the whole join, the ring broadcasts included.
struct FakeStations {
    explicit FakeStations(fakenet::Segment& net) : Net(net) {}
    fakenet::Segment& Net;
    std::vector<int> Numbers;
    int Count = 0;          // players once the roster is closed
    bool PlayerOne = false; // number 1 is one of ours: it gathers
    std::uint8_t StationClass = 1;
    std::map<int, std::uint8_t> Class;               // per fake number
    std::map<int, std::vector<std::uint8_t>> Record; // name records, as sent
    std::uint8_t ComputerShips = 0;
    int OfferFirst = 2; // player 1's first offer
    int Broadcast = -1;
    std::vector<std::pair<int, std::uint8_t>> Schedule; // speaker, value
    std::uint32_t Game = 0;                             // the number their packets carry

    bool Ours(int n) const {
        for (int k : Numbers)
            if (k == n) return true;
        return false;
    }
    Node NodeOf(int n) const { return MakeNode(static_cast<std::uint8_t>(n)); }
    int Next(int q) const {
        RingMembers m{};
        for (int p = 1; p <= Count; ++p) m[p] = true;
        return RingSuccessor(m, q);
    }
    void Plan(int stationNumber, std::uint8_t stationShips) {
        Schedule.clear();
        for (int p = 1; p <= Count; ++p) {
            const std::uint8_t c = p == stationNumber ? StationClass : Class[p];
            Schedule.push_back({p, c});
            std::uint8_t own[21];
            NameRecord("Alice", own);
            for (int k = 0; k <= 20; ++k)
                Schedule.push_back({p, p == stationNumber ? own[k] : Record[p][static_cast<std::size_t>(k)]});
        }
        Schedule.push_back({1, PlayerOne ? ComputerShips : stationShips});
    }
    void From(int n, std::uint8_t t, std::uint8_t a, std::uint8_t b) { Net.From(NodeOf(n), t, a, b, Game); }

    void On(const LinkMessage& m, const std::uint8_t* node) {
        const bool mine = node[5] < 0x80;
        if (m.Token == 255 && m.Value1 == 255 && !mine && PlayerOne)
            From(1, 0, 1, static_cast<std::uint8_t>(OfferFirst));
        if (m.Token == 0 && m.Value1 == 1 && !PlayerOne && Ours(m.Value2)) From(m.Value2, 0, 2, m.Value2);
        if (m.Token == 0 && m.Value1 == 2 && PlayerOne) {
            if (m.Value2 < Count) {
                From(1, 0, 1, static_cast<std::uint8_t>(m.Value2 + 1));
            } else {
                From(1, 254, 254, 254);
                From(1, 2, 3, static_cast<std::uint8_t>(Count));
            }
        }
        if (m.Token == 17 && m.Value1 == 17) {
            ++Broadcast;
            if (Broadcast < static_cast<int>(Schedule.size()) && Ours(Schedule[Broadcast].first)) {
                const int sp = Schedule[Broadcast].first;
                From(sp, static_cast<std::uint8_t>(Next(sp)), 4, Schedule[Broadcast].second);
            }
            return;
        }
        // The relay back past the last player: player 1 frees the ring.
        if (m.Value1 == 3 && Broadcast < 0 && PlayerOne && m.Token == Count + 1) {
            From(1, 17, 17, 17);
            return;
        }
        if (m.Token < 1 || m.Token > 17 || !Ours(m.Token)) return;
        if (m.Value1 == 3 && Broadcast < 0) {
            From(m.Token, static_cast<std::uint8_t>(m.Token + 1), 3, m.Value2);
            return;
        }
        if (Broadcast < 0 || Broadcast >= static_cast<int>(Schedule.size())) return;
        if (m.Token == Schedule[Broadcast].first)
            From(m.Token, 17, 17, 17);
        else
            From(m.Token, static_cast<std::uint8_t>(Next(m.Token)), m.Value1, m.Value2);
    }
    void Attach() {
        Net.React = [this](const LinkMessage& m, const std::uint8_t* node) { On(m, node); };
    }
};

std::vector<std::uint8_t> RecordOf(const std::string& name) {
    std::uint8_t r[21];
    NameRecord(name, r);
    return {r, r + 21};
}

class Join : public NetTest {
  protected:
    // The join as a network game runs it, on the text screen.
    LinkOutcome Run(std::uint8_t ships = 2) {
        heard = Heard{};
        SetTextMode();
        return NetworkJoin(3, "Alice", ships, Roster, heard.Listener());
    }
    bool Shows(const std::string& line) { return heard.Said(line); }
    NetRoster Roster;
    Heard heard;
};

const LinkEvent NetworkError{LinkEventKind::Refused, "Can't find network or network error"};

TEST_F(Join, SpaceAtOnceMakesAGameOfOne) {
    Net.React = [](const LinkMessage& m, const std::uint8_t*) {
        if (m == LinkMessage{0, 1, 2}) TypeKey(' ');
    };
    ASSERT_EQ(Run(2), LinkOutcome::Done);
    EXPECT_EQ(Roster.LocalSlot, 1);
    EXPECT_EQ(Roster.Count, 1);
    EXPECT_EQ(Roster.Class[1], 3);
    EXPECT_EQ(Roster.Name[1], "Alice");
    EXPECT_EQ(Roster.ComputerShips, 2);
    const auto sent = Net.SentMessages();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0], (LinkMessage{255, 255, 255}));
    EXPECT_EQ(sent[1], (LinkMessage{0, 1, 2}));
    EXPECT_EQ(sent[2], (LinkMessage{254, 254, 254}));
    EXPECT_EQ(sent[3], (LinkMessage{2, 3, 1})); // the count relay comes straight back
    EXPECT_EQ(sent[4], (LinkMessage{17, 17, 17}));
    EXPECT_EQ(heard.Transcript(), "Establishing network link\n~~~~~~~~~~~~~~~~~~~~~~~~~\n\n"
                                  "You are player number 1\n"
                                  "Waiting for more players, press space when ready to start game\n"
                                  "All players have joined\nNumber of players = 1\nPlayer's names are :\n"
                                  "Alice\n");
    EXPECT_TRUE(heard.OfKind(LinkEventKind::PlayerFound).empty());
}

TEST_F(Join, TheSixteenthJoinerClosesTheRosterWithoutAKey) {
    FakeStations f(Net);
    for (int n = 2; n <= 16; ++n) {
        f.Numbers.push_back(n);
        f.Class[n] = static_cast<std::uint8_t>(n % 9 + 1);
        f.Record[n] = RecordOf("P" + std::to_string(n));
    }
    // A name that claims 25 characters is cut to 20.
    f.Record[7] = RecordOf("ABCDEFGHIJKLMNOPQRST");
    f.Record[7][0] = 25;
    f.Count = 16;
    f.StationClass = 3;
    f.Plan(1, 2);
    f.Attach();
    ASSERT_EQ(Run(2), LinkOutcome::Done);
    EXPECT_EQ(Roster.Count, 16);
    EXPECT_EQ(Roster.LocalSlot, 1);
    for (int n = 2; n <= 16; ++n) EXPECT_EQ(Roster.Class[n], n % 9 + 1) << n;
    EXPECT_EQ(Roster.Name[16], "P16");
    EXPECT_EQ(Roster.Name[7], "ABCDEFGHIJKLMNOPQRST");
    const auto sent = Net.SentMessages();
    // Offers 2..16, then the roster closed and the relay started; no offer 17.
    for (int n = 2; n <= 16; ++n)
        EXPECT_NE(std::find(sent.begin(), sent.end(), LinkMessage{0, 1, static_cast<std::uint8_t>(n)}),
                  sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), LinkMessage{0, 1, 17}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), LinkMessage{2, 3, 16}), sent.end());
    // Each joiner found, in order, and only the characters of each name shown.
    std::vector<LinkEvent> found;
    for (int n = 2; n <= 16; ++n)
        found.push_back({LinkEventKind::PlayerFound, "Found Player number " + std::to_string(n), n});
    EXPECT_EQ(heard.OfKind(LinkEventKind::PlayerFound), found);
    EXPECT_TRUE(Shows("Player's names are :\nAlice\nP2\nP3\n"));
    EXPECT_TRUE(Shows("\nABCDEFGHIJKLMNOPQRST\nP8\n"));
}

TEST_F(Join, AJoinerLearnsEveryonesShipAndPlayerOnesSetting) {
    FakeStations f(Net);
    f.Numbers = {1, 3};
    f.PlayerOne = true;
    f.Class = {{1, 4}, {3, 9}};
    f.Record = {{1, RecordOf("Boss")}, {3, RecordOf("")}};
    f.Count = 3;
    f.StationClass = 3;
    f.ComputerShips = 1;
    f.Plan(2, 2);
    f.Attach();
    // Player 1 offers 2 to us; 3 joins after us.
    Net.React = [&f](const LinkMessage& m, const std::uint8_t* node) {
        f.On(m, node);
        if (m == LinkMessage{0, 1, 3}) f.From(3, 0, 2, 3);
    };
    ASSERT_EQ(Run(2), LinkOutcome::Done);
    EXPECT_EQ(Roster.LocalSlot, 2);
    EXPECT_EQ(Roster.Count, 3);
    EXPECT_EQ(Roster.Class[1], 4);
    EXPECT_EQ(Roster.Class[3], 9);
    EXPECT_EQ(Roster.Name[1], "Boss");
    EXPECT_EQ(Roster.Name[3], "");      // an empty name still travels as 21 bytes
    EXPECT_EQ(Roster.ComputerShips, 1); // player 1's, not ours
    EXPECT_TRUE(Shows("Requesting game join...\nSuccessful, You are player number 2\n"
                      "Please wait for other players...\nAll players have joined\n"));
    EXPECT_TRUE(Shows("Player's names are :\nBoss\nAlice\n\n"));
}

// The addresses every station learns from the relay and the ring, and a stranger who speaks
// as one of the players while they are learnt.
TEST_F(Join, TheJoinLearnsWhoseAddressIsWhoseAndRefusesAPlayerOfTwo) {
    for (const bool stranger : {false, true}) {
        SCOPED_TRACE(stranger);
        Net = fakenet::Segment{};
        FakeStations f(Net);
        f.Numbers = {1, 3};
        f.PlayerOne = true;
        f.Class = {{1, 4}, {3, 9}};
        f.Record = {{1, RecordOf("Boss")}, {3, RecordOf("Cid")}};
        f.Count = 3;
        f.Plan(2, 2);
        bool spoke = false;
        Net.React = [&](const LinkMessage& m, const std::uint8_t* node) {
            f.On(m, node);
            if (m == LinkMessage{0, 1, 3}) f.From(3, 0, 2, 3);
            // During the names, a token 1 that only player 3 may send.
            if (stranger && !spoke && m.Value1 == 5) {
                spoke = true;
                Net.From(MakeNode(0x40), 1, 5, 'x');
            }
        };
        const LinkOutcome end = Run(2);
        if (!stranger) {
            ASSERT_EQ(end, LinkOutcome::Done);
            EXPECT_TRUE(StationsStanding());
            EXPECT_EQ(StationSlot(MakeNode(1).Id), 1);
            EXPECT_EQ(StationSlot(fakenet::Station.Id), 2);
            EXPECT_EQ(StationSlot(MakeNode(3).Id), 3);
            EXPECT_EQ(StationSlot(MakeNode(0x40).Id), 0);
        } else {
            EXPECT_EQ(end, LinkOutcome::Refused);
            EXPECT_FALSE(StationsStanding());
            const auto refusals = heard.OfKind(LinkEventKind::Refused);
            ASSERT_FALSE(refusals.empty());
            EXPECT_EQ(refusals.front().Text, "player 3 speaks from two addresses");
        }
    }
}

TEST_F(Join, AStationThatFindsAGameUnderWayDoesNotJoin) {
    Net.React = [this](const LinkMessage& m, const std::uint8_t*) {
        if (m.Token == 255) Net.From(MakeNode(5), 3, 0, 0); // battle traffic
    };
    EXPECT_EQ(Run(), LinkOutcome::Refused);
    EXPECT_EQ(heard.OfKind(LinkEventKind::Refused),
              (std::vector<LinkEvent>{{LinkEventKind::Refused, "game already started"}, NetworkError}));
}

TEST_F(Join, PlayerOneDrawsAGameNumberAndItsPacketsCarryIt) {
    Net.React = [](const LinkMessage& m, const std::uint8_t*) {
        if (m == LinkMessage{0, 1, 2}) TypeKey(' ');
    };
    ASSERT_EQ(Run(), LinkOutcome::Done);
    ASSERT_EQ(Net.KeptTo.size(), 2u);
    EXPECT_EQ(Net.KeptTo[0], 0u); // the join starts keeping to no game
    const std::uint32_t game = Net.KeptTo[1];
    EXPECT_NE(game, 0u);
    const LinkMessage probe{255, 255, 255};
    for (const fakenet::Packet& p : Net.Sent) {
        EXPECT_EQ(p.Game, p.Message() == probe ? 0u : game) << int(p.Message().Token);
    }
}

TEST_F(Join, AJoinerKeepsToTheGameOfItsOfferAndIgnoresAnother) {
    FakeStations f(Net);
    f.Numbers = {1, 3};
    f.PlayerOne = true;
    f.Game = 0x4242;
    f.Class = {{1, 4}, {3, 9}};
    f.Record = {{1, RecordOf("Boss")}, {3, RecordOf("Three")}};
    f.Count = 3;
    f.Plan(2, 2);
    const Node other = MakeNode(0x20);
    Net.React = [&](const LinkMessage& m, const std::uint8_t* node) {
        f.On(m, node);
        if (m == LinkMessage{0, 1, 3}) f.From(3, 0, 2, 3);
        if (m == LinkMessage{0, 2, 2} && node[5] == 0x80) {
            // A game that was under way before we came speaks in between: its number 2 has
            // its own count and roster, and its player 3 accepts.
            Net.From(other, 0, 2, 2, 0x4343);
            Net.From(other, 254, 254, 254, 0x4343);
            Net.From(other, 2, 3, 5, 0x4343);
        }
    };
    ASSERT_EQ(Run(2), LinkOutcome::Done);
    EXPECT_EQ(Roster.LocalSlot, 2);
    EXPECT_EQ(Roster.Count, 3);
    EXPECT_EQ(Roster.Name[3], "Three");
    EXPECT_EQ(Net.KeptTo.back(), 0x4242u);
    const LinkMessage acceptance{0, 2, 2};
    for (const fakenet::Packet& p : Net.Sent) {
        if (p.Message() == acceptance) {
            EXPECT_EQ(p.Game, 0x4242u);
        }
    }
}

TEST_F(Join, AProbeThatHearsTwoGamesGatheringJoinsNeither) {
    Net.React = [this](const LinkMessage& m, const std::uint8_t* node) {
        if (m.Token != 255 || node[5] != 0x80) return;
        Net.From(MakeNode(1), 0, 1, 2, 41);
        Net.From(MakeNode(2), 0, 1, 3, 42);
    };
    EXPECT_EQ(Run(), LinkOutcome::Refused);
    EXPECT_EQ(heard.OfKind(LinkEventKind::Refused),
              (std::vector<LinkEvent>{{LinkEventKind::Refused, "Two games are gathering on this socket: wait "
                                                               "until one has started, or change the socket"},
                                      NetworkError}));
    EXPECT_EQ(Net.SentMessages(), (std::vector<LinkMessage>{{255, 255, 255}})); // it accepted nothing
}

TEST_F(Join, AGameUnderWayOnTheSocketIsLeftToPlayAndAnotherGathers) {
    Net.React = [this](const LinkMessage& m, const std::uint8_t* node) {
        if (m.Token == 255 && node[5] == 0x80) {
            Net.From(MakeNode(5), 3, 0, 0, 77); // its battle
            Net.From(MakeNode(6), 0, 2, 2, 77); // a late acceptance of its own
        }
        if (m == LinkMessage{0, 1, 2} && node[5] == 0x80) {
            Net.From(MakeNode(6), 0, 2, 2, 77); // not ours: it does not count
            TypeKey(' ');
        }
    };
    ASSERT_EQ(Run(), LinkOutcome::Done);
    EXPECT_TRUE(Shows("You are player number 1"));
    EXPECT_EQ(Roster.Count, 1);
    EXPECT_NE(Net.KeptTo.back(), 77u);
}

TEST_F(Join, TwoStationsStartingTogetherLeaveTheGatheringToTheLowerAddress) {
    for (const bool lower : {true, false}) {
        fakenet::Segment net;
        fakenet::Current = &net;
        // The other station's probe crosses ours; it then waits, as we do.
        const Node other = MakeNode(lower ? 0x10 : 0xF0);
        bool answered = false;
        net.React = [&](const LinkMessage& m, const std::uint8_t* node) {
            if (m.Token == 255 && node[5] == 0x80 && !answered) {
                answered = true;
                net.From(other, 255, 255, 255);
            }
            if (m == LinkMessage{0, 1, 2}) TypeKey(' ');
        };
        if (lower) {
            // The lower one gathers: we ask to join and give up after a while.
            machine::Options.LinkTimeoutSec = 1;
            EXPECT_EQ(Run(), LinkOutcome::Lost);
            EXPECT_TRUE(Shows("Requesting game join..."));
            EXPECT_EQ(heard.OfKind(LinkEventKind::Lost),
                      (std::vector<LinkEvent>{{LinkEventKind::Lost, "the network", 1}}));
        } else {
            EXPECT_EQ(Run(), LinkOutcome::Done);
            EXPECT_TRUE(Shows("You are player number 1"));
        }
        NetworkReady = false;
    }
}

TEST_F(Join, TwoJoinersOnOneOfferEndWithTwoNumbers) {
    FakeStations f(Net);
    f.Numbers = {1, 2};
    f.PlayerOne = true;
    f.Class = {{1, 1}, {2, 2}};
    f.Record = {{1, RecordOf("One")}, {2, RecordOf("Two")}};
    f.Count = 3;
    f.Plan(3, 0);
    // Station 0x02 (below ours) takes offer 2 just after us.
    Net.React = [&f](const LinkMessage& m, const std::uint8_t* node) {
        f.On(m, node);
        if (m == LinkMessage{0, 2, 2} && node[5] == 0x80) f.From(2, 0, 2, 2);
    };
    ASSERT_EQ(Run(), LinkOutcome::Done);
    EXPECT_EQ(Roster.LocalSlot, 3);
    EXPECT_EQ(Roster.Count, 3);
    EXPECT_EQ(Roster.Name[2], "Two");
}

TEST_F(Join, AStationAcceptedAsSpaceWasPressedLearnsItIsOut) {
    Net.React = [this](const LinkMessage& m, const std::uint8_t*) {
        if (m.Token == 255 && m.Value1 == 255) Net.From(MakeNode(1), 0, 1, 2);
        if (m == LinkMessage{0, 2, 2}) {
            // Player 1's Space came first: the roster holds player 1 alone.
            Net.From(MakeNode(1), 254, 254, 254);
            Net.From(MakeNode(1), 2, 3, 1);
        }
    };
    EXPECT_EQ(Run(), LinkOutcome::Refused);
    // It held a number, so the game was not under way when it came: the one refusal.
    EXPECT_EQ(heard.OfKind(LinkEventKind::Refused), std::vector<LinkEvent>{NetworkError});
    // It does not hand the relay on.
    for (const LinkMessage& m : Net.SentMessages()) EXPECT_NE(m.Value1, 3);
}

TEST_F(Join, PlayerOneCountsOnlyAcceptancesWithTokenZero) {
    int offers = 0;
    Net.React = [&](const LinkMessage& m, const std::uint8_t*) {
        if (m != LinkMessage{0, 1, 2}) return;
        if (++offers == 1) {
            Net.From(MakeNode(5), 5, 2, 2);          // a ring message that looks like an acceptance
            Net.From(MakeNode(0x90), 255, 255, 255); // a probe: offer 2 goes out again
        } else {
            TypeKey(' ');
        }
    };
    ASSERT_EQ(Run(), LinkOutcome::Done);
    EXPECT_EQ(Roster.Count, 1);
    EXPECT_FALSE(Shows("Found Player number 2"));
    EXPECT_TRUE(heard.OfKind(LinkEventKind::PlayerFound).empty());
}

TEST_F(Join, NumbersThatMakeNoSenseEndTheJoin) {
    struct Case {
        const char* what;
        int offer = 2;
        std::uint8_t classOfOne = 1;
        std::uint8_t ships = 0;
    } cases[] = {
        {"offer 17", 17}, {"offer 1", 1}, {"class 0", 2, 0}, {"class 10", 2, 10}, {"ships 3", 2, 1, 3}};
    for (const Case& c : cases) {
        fakenet::Segment net;
        fakenet::Current = &net;
        FakeStations f(net);
        f.Numbers = {1};
        f.PlayerOne = true;
        f.Class = {{1, c.classOfOne}};
        f.Record = {{1, RecordOf("One")}};
        f.Count = 2;
        f.ComputerShips = c.ships;
        f.OfferFirst = c.offer;
        f.Plan(2, 0);
        f.Attach();
        EXPECT_EQ(Run(), LinkOutcome::Refused) << c.what;
        EXPECT_EQ(heard.OfKind(LinkEventKind::Refused), std::vector<LinkEvent>{NetworkError}) << c.what;
        NetworkReady = false;
    }
}

TEST_F(Join, EscGivesUpAWait) {
    Net.React = [this](const LinkMessage& m, const std::uint8_t*) {
        if (m.Token == 255) {
            Net.From(MakeNode(1), 0, 0, 0); // somebody is there, and says nothing more
            TypeKey(27);
        }
    };
    EXPECT_EQ(Run(), LinkOutcome::Left);
    EXPECT_FALSE(Shows("Can't find network"));
    EXPECT_TRUE(heard.OfKind(LinkEventKind::Refused).empty());
    EXPECT_TRUE(heard.OfKind(LinkEventKind::Lost).empty());
}

TEST_F(Join, WithoutASocketThereIsNoJoin) {
    Net.OpenResult = 0xFE;
    EXPECT_EQ(Run(), LinkOutcome::Refused);
    EXPECT_TRUE(Net.Sent.empty());
    EXPECT_TRUE(heard.Events.empty()); // it says nothing: the menu simply comes back
}

} // namespace
