// The IPX driver and the ring: packets as the segment sees them, polls, the socket's life,
// the successor rule and one broadcast from every seat.
#include "link/net/netdriver.h"

#include "fake_segment.h"
#include "link/net/netstations.h"
#include "link/net/netwait.h"
#include "link/ring/netring.h"

#include <set>

namespace {

using fakenet::MakeNode;
using fakenet::NetTest;

TEST_F(NetTest, PollOnAnEmptyNetworkGivesZerosAndTakesNothing) {
    ASSERT_TRUE(NetLinkSetup());
    EXPECT_EQ(PollNetMessage(), (LinkMessage{0, 0, 0}));
    NetArrival a;
    EXPECT_FALSE(PollNetArrival(a));
    EXPECT_FALSE(NetMessageWaiting());
}

TEST_F(NetTest, TwoSendsInARowAreTwoPacketsWithTheHeaderHighByteFirst) {
    GameSocket = 0x869C;
    ASSERT_TRUE(NetLinkSetup());
    SendNetMessage(3, 0, 0);
    SendNetMessage(17, 17, 17);
    ASSERT_EQ(Net.Sent.size(), 2u);
    const std::uint8_t* p = Net.Sent[0].Bytes;
    const std::uint8_t header[30] = {0xFF, 0xFF, 0x00, 33, 0, 0, 0, 0,    0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0x86, 0x9C, 0,  0, 0, 0, 0x02, 0, 0, 0,    0,    0x80, 0x86, 0x9C};
    EXPECT_EQ(std::memcmp(p, header, 30), 0);
    EXPECT_EQ(Net.Sent[0].Message(), (LinkMessage{3, 0, 0}));
    EXPECT_EQ(Net.Sent[1].Message(), (LinkMessage{17, 17, 17}));
    // Every station hears its own broadcasts, in the order they went out.
    EXPECT_EQ(PollNetMessage(), (LinkMessage{3, 0, 0}));
    EXPECT_EQ(PollNetMessage(), (LinkMessage{17, 17, 17}));
}

TEST_F(NetTest, MessagesComeInOrderOfArrivalWithTheirSender) {
    ASSERT_TRUE(NetLinkSetup());
    Net.From(MakeNode(9), 5, 1, 2);
    Net.From(MakeNode(3), 4, 0, 0);
    NetArrival a;
    ASSERT_TRUE(PollNetArrival(a));
    EXPECT_EQ(a.Message, (LinkMessage{5, 1, 2}));
    EXPECT_EQ(a.Node[5], 9);
    EXPECT_EQ(PollNetMessage(), (LinkMessage{4, 0, 0}));
}

TEST_F(NetTest, EveryJoinStartsWithoutWhatAnEarlierGameLeft) {
    ASSERT_TRUE(NetLinkSetup());
    Net.From(MakeNode(1), 2, 8, 0);
    ASSERT_TRUE(NetLinkSetup());
    EXPECT_FALSE(NetMessageWaiting());
}

TEST_F(NetTest, TheSocketIsOpenedOnceAndAgainOnlyWhenItsNumberChanged) {
    ASSERT_TRUE(NetLinkSetup());
    ASSERT_TRUE(NetLinkSetup());
    EXPECT_EQ(Net.Opened, (std::vector<std::uint16_t>{34460}));
    GameSocket = 44001;
    ASSERT_TRUE(NetLinkSetup());
    EXPECT_EQ(Net.Opened, (std::vector<std::uint16_t>{34460, 44001}));
    EXPECT_EQ(Net.Closed, (std::vector<std::uint16_t>{34460}));
    // The packets name the socket now in use.
    SendNetMessage(1, 2, 3);
    EXPECT_EQ(Net.Sent.back().Bytes[16], 44001 >> 8);
    EXPECT_EQ(Net.Sent.back().Bytes[17], 44001 & 0xFF);
    CloseNetLink();
    EXPECT_EQ(Net.Closed, (std::vector<std::uint16_t>{34460, 44001}));
    EXPECT_FALSE(NetworkReady);
}

TEST_F(NetTest, ASocketThatCannotBeOpenedFailsTheSetUpAndIsTriedAgain) {
    Net.OpenResult = 0xFF;
    EXPECT_FALSE(NetLinkSetup());
    EXPECT_FALSE(NetworkReady);
    Net.OpenResult = 0;
    EXPECT_TRUE(NetLinkSetup());
    EXPECT_EQ(Net.Opened.size(), 2u);
    CloseNetLink();
    CloseNetLink(); // once only
    EXPECT_EQ(Net.Closed.size(), 1u);
}

RingMembers Members(std::initializer_list<int> slots) {
    RingMembers m{};
    for (int s : slots) m[s] = true;
    return m;
}

TEST(GameNumbers, ANewGameNumberIsNeverNoneAndDrawsDiffer) {
    std::set<std::uint32_t> drawn;
    for (int k = 0; k < 200; ++k) {
        const std::uint32_t n = DrawGameNumber();
        EXPECT_NE(n, 0u);
        drawn.insert(n);
    }
    // 200 draws of 32 bits repeat by chance about once in 200 000 runs.
    EXPECT_EQ(drawn.size(), 200u);
}

TEST_F(NetTest, ArrivalsCarryTheGameOfTheirSender) {
    ASSERT_TRUE(NetLinkSetup());
    Net.From(MakeNode(1), 1, 2, 3, 77);
    Net.From(MakeNode(2), 4, 5, 6);
    NetArrival a;
    ASSERT_TRUE(PollNetArrival(a));
    EXPECT_EQ(a.Game, 77u);
    ASSERT_TRUE(PollNetArrival(a));
    EXPECT_EQ(a.Game, 0u);
}

// A roster that stands: player n at node n, the station under test as player `me`.
void StandRoster(int count, int me) {
    StationsForget();
    for (int p = 1; p <= count; ++p)
        ASSERT_TRUE(
            StationClaim(p, p == me ? fakenet::Station.Id : MakeNode(static_cast<std::uint8_t>(p)).Id));
    ASSERT_EQ(StationsStand(count), 0);
}

TEST(RingSuccessor, NextMemberWithGapsAndWrapAround) {
    struct Case {
        std::initializer_list<int> members;
        int from, next;
    } cases[] = {
        {{1, 2, 3}, 1, 2},   {{1, 2, 3}, 3, 1}, {{2, 7, 16}, 2, 7}, {{2, 7, 16}, 7, 16}, {{2, 7, 16}, 16, 2},
        {{2, 7, 16}, 9, 16}, {{5}, 5, 5},       {{5}, 1, 5},        {{}, 4, 0},          {{1, 16}, 16, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(RingSuccessor(Members(c.members), c.from), c.next) << c.from;
}

TEST_F(NetTest, ASingleMemberHearsItsOwnBroadcast) {
    ASSERT_TRUE(NetLinkSetup());
    SendNetMessage(17, 17, 17);
    std::uint8_t f = 40, g = 'x';
    ASSERT_EQ(RingBroadcast(Members({4}), 4, 4, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 40);
    EXPECT_EQ(g, 'x');
    EXPECT_EQ(Net.SentMessages(), (std::vector<LinkMessage>{{17, 17, 17}, {4, 40, 'x'}, {17, 17, 17}}));
}

// The station is member 5 of {2, 5, 9}; the others answer as the ring has them do.
TEST_F(NetTest, EachSeatOfTheRingPassesTheSpeakersValues) {
    ASSERT_TRUE(NetLinkSetup());
    Net.React = [this](const LinkMessage& m, const std::uint8_t*) {
        // 9 hands on to 2; 2 frees the ring after its own broadcast, hands on to 5 otherwise.
        if (m.Token == 9) Net.From(MakeNode(9), 2, m.Value1, m.Value2);
        if (m.Token == 2 && m.Value1 == 99) Net.From(MakeNode(2), 17, 17, 17);
        if (m.Token == 2 && m.Value1 != 99) Net.From(MakeNode(2), 5, m.Value1, m.Value2);
    };
    // The ring is free, then speaker 2 starts a broadcast of (99, 7): the station relays it
    // to 9.
    Net.From(MakeNode(9), 17, 17, 17);
    Net.From(MakeNode(2), 5, 99, 7);
    std::uint8_t f = 0, g = 0;
    ASSERT_EQ(RingBroadcast(Members({2, 5, 9}), 5, 2, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 99);
    EXPECT_EQ(g, 7);
    EXPECT_EQ(Net.SentMessages().back(), (LinkMessage{9, 99, 7}));
    // Now the station speaks: it waits for the ring to be free, sends to 9, hears its values
    // come back from 2 and frees the ring.
    f = 12;
    g = 0;
    ASSERT_EQ(RingBroadcast(Members({2, 5, 9}), 5, 5, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 12);
    const auto sent = Net.SentMessages();
    EXPECT_EQ(sent[sent.size() - 2], (LinkMessage{9, 12, 0}));
    EXPECT_EQ(sent.back(), (LinkMessage{17, 17, 17}));
}

TEST_F(NetTest, AStationOutOfTheRingListensAndSendsNothing) {
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(9, 4);
    // Station 4 was a member of the last broadcast (speaker 9, ring 2, 4, 9) and took its
    // token; then its ship was lost. What is left of that broadcast is not the next one.
    std::uint8_t f = 0, g = 0;
    Net.From(MakeNode(9), 17, 17, 17);
    Net.From(MakeNode(9), 2, 1, 1);
    Net.From(MakeNode(2), 4, 1, 1);
    ASSERT_EQ(RingBroadcast(Members({2, 4, 9}), 4, 9, f, g), LinkOutcome::Done);
    Net.From(MakeNode(9), 17, 17, 17);
    // The next broadcast, speaker 2 of the ring 2, 9.
    Net.From(MakeNode(2), 9, 64, 'm');
    Net.From(MakeNode(9), 2, 64, 'm');
    Net.From(MakeNode(2), 17, 17, 17);
    f = g = 5;
    ASSERT_EQ(RingBroadcast(Members({2, 9}), 4, 2, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 64);
    EXPECT_EQ(g, 'm');
    EXPECT_EQ(Net.SentMessages(), (std::vector<LinkMessage>{{9, 1, 1}})) << "only its token, as a member";
}

TEST_F(NetTest, ASpeakerWhoseTokenOvertookTheFreeRingWaitsForTheNextOne) {
    ASSERT_TRUE(NetLinkSetup());
    // Ring 2, 5, 9. Speaker 2's broadcast reaches this station (5) before 9's free ring that
    // came before it; when the station speaks next it must wait for 2's own free ring.
    Net.From(MakeNode(2), 5, 40, 4); // overtook the free ring
    Net.From(MakeNode(9), 17, 17, 17);
    bool forwarded = false, secondFree = false;
    // The rest of 2's broadcast comes only while the station waits.
    Net.Idle = [&] {
        if (!forwarded || secondFree) return;
        Net.From(MakeNode(9), 2, 40, 4);
        Net.From(MakeNode(2), 17, 17, 17);
        secondFree = true;
    };
    Net.React = [&](const LinkMessage& m, const std::uint8_t*) {
        if (m.Token == 9 && m.Value1 == 40) forwarded = true;
        if (m.Token == 9 && m.Value1 == 50) Net.From(MakeNode(9), 2, 50, 5);
        if (m.Token == 2 && m.Value1 == 50) Net.From(MakeNode(2), 5, 50, 5);
    };
    std::uint8_t f = 0, g = 0;
    ASSERT_EQ(RingBroadcast(Members({2, 5, 9}), 5, 2, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 40);
    f = 50;
    g = 5;
    ASSERT_EQ(RingBroadcast(Members({2, 5, 9}), 5, 5, f, g), LinkOutcome::Done);
    ASSERT_TRUE(secondFree);
    // It spoke after 2's free ring: its send comes after everything of 2's broadcast.
    const auto& wire = Net.OnWire;
    std::size_t freeAt = 0, sendAt = 0;
    for (std::size_t k = 0; k < wire.size(); ++k) {
        const LinkMessage m = wire[k].Message();
        if (m == LinkMessage{17, 17, 17} && wire[k].Node()[5] == 2) freeAt = k;
        if (m == LinkMessage{9, 50, 5}) sendAt = k;
    }
    EXPECT_GT(sendAt, freeAt);
}

TEST_F(NetTest, AListenerFollowsBroadcastsWhoseSendersOvertakeEachOther) {
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(9, 4);
    // It left as speaker 4: its own free ring is in its queue. Then speaker 2 (ring 2, 9)
    // starts before 9's free ring of the broadcast after arrives, and so on.
    Net.From(fakenet::Station, 17, 17, 17);
    Net.From(MakeNode(2), 9, 10, 'a');
    Net.From(MakeNode(9), 2, 10, 'a');
    Net.From(MakeNode(9), 2, 20, 'b'); // speaker 9's first send came before 2's free ring
    Net.From(MakeNode(2), 17, 17, 17);
    Net.From(MakeNode(2), 9, 20, 'b');
    Net.From(MakeNode(9), 17, 17, 17);
    const std::uint8_t want[2][2] = {{10, 'a'}, {20, 'b'}};
    for (int k = 0; k < 2; ++k) {
        std::uint8_t f = 0, g = 0;
        ASSERT_EQ(RingBroadcast(Members({2, 9}), 4, k == 0 ? 2 : 9, f, g), LinkOutcome::Done);
        EXPECT_EQ(f, want[k][0]) << k;
        EXPECT_EQ(g, want[k][1]) << k;
    }
    EXPECT_TRUE(Net.Sent.empty());
}

TEST_F(NetTest, ARingThatStaysSilentIsLostAfterTheTimeOut) {
    machine::Options.LinkTimeoutSec = 1;
    ASSERT_TRUE(NetLinkSetup());
    std::uint8_t f = 0, g = 0;
    const std::uint64_t start = machine::RealTimeMicros();
    EXPECT_EQ(RingBroadcast(Members({1, 2}), 2, 1, f, g), LinkOutcome::Lost);
    EXPECT_GE(machine::RealTimeMicros() - start, 1000000u);
}

TEST_F(NetTest, KeepAlivesKeepAWaitGoingLongerThanTheTimeOut) {
    machine::Options.LinkTimeoutSec = 1;
    ASSERT_TRUE(NetLinkSetup());
    // A station at its "press any key" screen for 1.6 s: a keep-alive every 0.3 s, then its
    // turn comes.
    const std::uint64_t start = machine::RealTimeMicros();
    std::uint64_t lastAlive = start;
    bool turnSent = false;
    Net.Idle = [&] {
        const std::uint64_t now = machine::RealTimeMicros();
        if (now - start > 1600000 && !turnSent) {
            Net.From(MakeNode(3), 2, 8, 0);
            turnSent = true;
        } else if (now - lastAlive > 300000) {
            Net.From(MakeNode(3), 0, 0, 0);
            lastAlive = now;
        }
    };
    NetArrival a;
    const auto end =
        WaitNetArrival([](const NetArrival& x) { return x.Message.Token == 2; }, a, NetWaitRules{});
    EXPECT_EQ(end, LinkOutcome::Done);
    EXPECT_EQ(a.Message, (LinkMessage{2, 8, 0}));
    EXPECT_GT(machine::RealTimeMicros() - start, 1600000u);
}

} // namespace

namespace {

// Once the roster stands: player n at node n, the station player `me`, a stranger at 0x40.
const fakenet::Node Stranger = MakeNode(0x40);

TEST_F(NetTest, AMemberTakesItsTokenOnlyFromTheMemberBeforeIt) {
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(3, 2);
    // Speaker 1's broadcast: a stranger and player 3 (whose turn it is not) send the station's
    // token first.
    Net.From(Stranger, 2, 99, 9);
    Net.From(MakeNode(3), 2, 98, 8);
    Net.From(MakeNode(1), 2, 40, 4);
    std::uint8_t f = 0, g = 0;
    ASSERT_EQ(RingBroadcast(Members({1, 2, 3}), 2, 1, f, g), LinkOutcome::Done);
    EXPECT_EQ(f, 40);
    EXPECT_EQ(g, 4);
    EXPECT_EQ(Net.SentMessages(), (std::vector<LinkMessage>{{3, 40, 4}}));
}

TEST_F(NetTest, AListenerTakesEachBroadcastFromItsSpeakerWhenALaterOneOvertakesIt) {
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(3, 3);
    // Ring 1, 2; speaker 1 then speaker 2. Player 2's packets reach the listener a whole
    // broadcast ahead of player 1's, and a stranger's free ring comes first of all.
    Net.From(Stranger, 2, 66, 6);
    Net.From(Stranger, 17, 17, 17);
    Net.From(MakeNode(2), 1, 10, 'a'); // passes speaker 1's values back to it
    Net.From(MakeNode(2), 1, 20, 'b'); // its own broadcast
    Net.From(MakeNode(2), 17, 17, 17);
    Net.From(MakeNode(1), 2, 10, 'a');
    Net.From(MakeNode(1), 17, 17, 17);
    Net.From(MakeNode(1), 2, 20, 'b');
    const std::uint8_t want[2][2] = {{10, 'a'}, {20, 'b'}};
    for (int k = 0; k < 2; ++k) {
        std::uint8_t f = 0, g = 0;
        ASSERT_EQ(RingBroadcast(Members({1, 2}), 3, k + 1, f, g), LinkOutcome::Done);
        EXPECT_EQ(f, want[k][0]) << k;
        EXPECT_EQ(g, want[k][1]) << k;
    }
    EXPECT_TRUE(Net.Sent.empty());
}

TEST_F(NetTest, ASpeakerWaitsForTheFreeRingOfTheLastSpeaker) {
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(3, 2);
    RingOpen(2);
    // Player 1 opens the ring and speaks; the station passes its values on. Then a stranger
    // and player 3, whose turn it is not, free the ring before player 1 does.
    Net.From(MakeNode(1), 17, 17, 17);
    Net.From(MakeNode(1), 2, 30, 3);
    std::uint8_t f = 0, g = 0;
    ASSERT_EQ(RingBroadcast(Members({1, 2, 3}), 2, 1, f, g), LinkOutcome::Done);
    Net.From(Stranger, 17, 17, 17);
    Net.From(MakeNode(3), 17, 17, 17);
    bool freed = false;
    Net.Idle = [&] {
        if (freed) return;
        freed = true;
        Net.From(MakeNode(1), 17, 17, 17);
    };
    Net.React = [&](const LinkMessage& m, const std::uint8_t*) {
        if (m == LinkMessage{3, 50, 5}) {
            EXPECT_TRUE(freed) << "spoke before player 1 freed the ring";
            Net.From(MakeNode(3), 1, 50, 5);
        }
        if (m == LinkMessage{1, 50, 5}) Net.From(MakeNode(1), 2, 50, 5);
    };
    f = 50;
    g = 5;
    ASSERT_EQ(RingBroadcast(Members({1, 2, 3}), 2, 2, f, g), LinkOutcome::Done);
    EXPECT_TRUE(freed);
    EXPECT_EQ(Net.SentMessages().back(), (LinkMessage{17, 17, 17}));
}

TEST_F(NetTest, AStrangersKeepAlivesAreNoSignOfLifeOnceTheRosterStands) {
    machine::Options.LinkTimeoutSec = 1;
    ASSERT_TRUE(NetLinkSetup());
    StandRoster(2, 2);
    const std::uint64_t start = machine::RealTimeMicros();
    std::uint64_t lastAlive = start;
    Net.Idle = [&] {
        const std::uint64_t now = machine::RealTimeMicros();
        if (now - lastAlive > 300000) {
            Net.From(Stranger, 0, 0, 0);
            Net.From(Stranger, 2, 8, 0);
            lastAlive = now;
        }
    };
    NetArrival a;
    const auto end =
        WaitNetArrival([](const NetArrival& x) { return x.Message.Token == 2; }, a, NetWaitRules{});
    EXPECT_EQ(end, LinkOutcome::Lost);
    EXPECT_GE(machine::RealTimeMicros() - start, 1000000u);
}

} // namespace
