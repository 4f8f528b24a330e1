#include "link/waits/battlewait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fake_segment.h"
#include "link/net/netstations.h"
#include "link/ring/netring.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

namespace {

Array1<bool, 16> Ring(std::initializer_list<int> slots) {
    Array1<bool, 16> m{};
    for (int s = 1; s <= 16; ++s) m[s] = false;
    for (int s : slots) m[s] = true;
    return m;
}

TEST(RingHolder, NamesWhoeverHoldsUpTheBroadcast) {
    struct Case {
        std::initializer_list<int> members;
        int me, speaker, lastToken, holder;
    };
    const Case cases[] = {
        // A token heard: its addressee passes it on next.
        {{1, 2, 3}, 3, 1, 2, 2},
        {{1, 2, 3}, 1, 1, 2, 2}, // the speaker waiting for its message to come round
        {{1, 2, 3}, 2, 3, 3, 3},
        // The free ring heard: the speaker speaks next.
        {{1, 2, 3}, 1, 2, 17, 2},
        // Nothing telling: the member before this one; the speaker for a watcher.
        {{1, 2, 3}, 3, 1, 0, 2},
        {{1, 2, 3}, 1, 1, 17, 3},
        {{1, 2, 3}, 2, 1, 2, 1}, // its own token: it was never waiting for itself
        {{1, 3, 5}, 1, 3, 4, 5}, // a token for a slot outside the ring tells nothing
        {{1, 3}, 2, 3, 0, 3},    // a watcher
        {{1, 3}, 2, 3, 1, 1},
        {{2}, 2, 2, 0, 0}, // alone: nobody to wait for
        {{}, 4, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RingHolder(Ring(c.members), c.me, c.speaker, c.lastToken), c.holder)
            << "me " << c.me << " speaker " << c.speaker << " last token " << c.lastToken;
}

TEST(LinkWaitLine, CountsWholeSecondsDownToTheTimeOut) {
    struct Case {
        std::uint32_t timeout;
        std::uint64_t silent;
        std::uint32_t left;
    };
    const Case cases[] = {{15, 0, 15},       {15, 500000, 15},  {15, 1000000, 14}, {15, 1000001, 14},
                          {15, 13999999, 2}, {15, 14000000, 1}, {15, 14999999, 1}, {15, 15000000, 0},
                          {15, 99000000, 0}, {1, 0, 1},         {0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(SecondsLeft(c.timeout, c.silent), c.left) << c.silent;
    EXPECT_EQ(LinkWaitLine("Cyd", 12), "Waiting for Cyd... 12 s, Esc leaves");
    EXPECT_EQ(LinkWaitLine("the other player", 3), "Waiting for the other player... 3 s, Esc leaves");
}

std::vector<LinkWaitNews> Heard;
void Hear(const LinkWaitNews& n) {
    Heard.push_back(n);
}

// A serial frame that waits: nothing for half a second, then news about every tenth of one,
// Esc obeyed only once the line is shown, and one Resumed at the end.
TEST(LinkWaitLook, ShowsALongWaitAndLetsEscEndIt) {
    Heard.clear();
    KeyDown[1] = 1;
    ListenToLinkWaits(Hear);
    LinkWaitBegins();
    EXPECT_TRUE(LinkWaitWatched());
    const std::uint64_t silent = machine::RealTimeMicros();
    EXPECT_FALSE(LinkWaitLook(silent)) << "Esc held in a short wait is the battle's key";
    EXPECT_TRUE(Heard.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(550));
    KeyDown[1] = 0;
    EXPECT_FALSE(LinkWaitLook(silent));
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Peer, 0);
    EXPECT_FALSE(Heard[0].Resumed);
    EXPECT_GE(Heard[0].WaitedMillis, 500u);
    EXPECT_EQ(Heard[0].SecondsLeft, LinkTimeoutSeconds());
    EXPECT_FALSE(LinkWaitLook(silent));
    EXPECT_EQ(Heard.size(), 1u) << "news more often than every tenth of a second";
    KeyDown[1] = 1;
    EXPECT_TRUE(LinkWaitLook(silent));
    KeyDown[1] = 0;
    LinkWaitEnds();
    ASSERT_EQ(Heard.size(), 2u);
    EXPECT_TRUE(Heard[1].Resumed);
    EXPECT_FALSE(LinkWaitWatched());
    LinkWaitEnds();
    EXPECT_EQ(Heard.size(), 2u);
    // Nobody listening: nothing is watched, Esc is nothing.
    ListenToLinkWaits(nullptr);
    LinkWaitBegins();
    KeyDown[1] = 1;
    EXPECT_FALSE(LinkWaitWatched());
    EXPECT_FALSE(LinkWaitLook(0));
    KeyDown[1] = 0;
    LinkWaitEnds();
    EXPECT_EQ(Heard.size(), 2u);
}

// Station 3 of a ring of three waits for its token while station 2 sits on the one that
// station 1 sent it: the news names 2, and Esc held while it shows gives the broadcast up
// as Left, long before the time-out.
using fakenet::NetTest;

TEST_F(NetTest, EscLeavesARingWaitThatIsShown) {
    ASSERT_TRUE(NetLinkSetup());
    StationsForget();
    for (int p = 1; p <= 3; ++p)
        ASSERT_TRUE(StationClaim(p, p == 3 ? fakenet::Station.Id
                                           : fakenet::MakeNode(static_cast<std::uint8_t>(p)).Id));
    ASSERT_EQ(StationsStand(3), 0);
    Net.From(fakenet::MakeNode(1), 2, 40, 0);
    Heard.clear();
    ListenToLinkWaits([](const LinkWaitNews& n) {
        Heard.push_back(n);
        KeyDown[1] = 1;
    });
    const Array1<bool, 16> members = Ring({1, 2, 3});
    std::uint8_t f = 0, g = 0;
    const std::uint64_t start = machine::RealTimeMicros();
    RingWaitBegins(members, 3, 1);
    EXPECT_EQ(RingBroadcast(members, 3, 1, f, g), LinkOutcome::Left);
    LinkWaitEnds();
    KeyDown[1] = 0;
    ListenToLinkWaits(nullptr);
    EXPECT_LT(machine::RealTimeMicros() - start, 2000000u);
    ASSERT_EQ(Heard.size(), 2u);
    EXPECT_EQ(Heard[0].Peer, 2);
    EXPECT_EQ(Heard[0].SecondsLeft, 15u);
    EXPECT_TRUE(Heard[1].Resumed);
    EXPECT_TRUE(Net.Sent.empty()) << "a station that gave up passes nothing on";
}

} // namespace
