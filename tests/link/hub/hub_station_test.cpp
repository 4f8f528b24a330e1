// A station's pure parts of the internet mode: which inputs it sends for which frames as the
// delay holds, grows and shrinks; which sets it keeps and which it refuses; and what a set
// gives the battle.
#include <gtest/gtest.h>

#include <deque>

#include "link/hub/netoption.h"
#include "link/hub/station.h"

using namespace hub;

namespace {

// The inputs a message carries, frame by frame from its first.
std::vector<std::pair<std::uint32_t, HubInput>> Carried(const StationInputs& s) {
    const HubMessage m = s.Message();
    std::vector<std::pair<std::uint32_t, HubInput>> out;
    for (std::size_t k = 0; k < m.Inputs.size(); ++k)
        out.push_back({m.First + static_cast<std::uint32_t>(k), m.Inputs[k]});
    return out;
}

TEST(StationInputs, SteadyDelaySendsOneTargetEachFrameAndCarriesWhatIsNotHeld) {
    StationInputs s;
    s.Start(3);
    // The hub seeded 1..3: the station carries zeros for them until it holds their sets.
    EXPECT_EQ(s.Newest(), 3u);
    s.Frame(1, 3, 0x10, 'm');
    EXPECT_EQ(s.Newest(), 4u);
    auto c = Carried(s);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.front().first, 1u);
    EXPECT_EQ(c[3].second, (HubInput{0x10, 'm'}));
    EXPECT_EQ(c[0].second, HubInput{});
    s.Held(1);
    s.Frame(2, 3, 0x08, 0);
    c = Carried(s);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.front().first, 2u);
    EXPECT_EQ(c.back().first, 5u);
    EXPECT_EQ(c.back().second, (HubInput{0x08, 0}));
    EXPECT_EQ(s.Message().Kind, HubKind::Inputs);
}

TEST(StationInputs, GrowingDelayFillsTheNewTargetsWithTheKeyOnTheLast) {
    StationInputs s;
    s.Start(2);
    s.Frame(1, 2, 1, 0); // target 3
    s.Held(1);
    s.Frame(2, 5, 0x20, 'r'); // grew by 3: targets 5, 6, 7 beside 4
    EXPECT_EQ(s.Newest(), 7u);
    for (std::uint32_t f = 4; f <= 7; ++f) {
        HubInput in;
        ASSERT_TRUE(s.Input(f, in)) << f;
        EXPECT_EQ(in.Bits, 0x20) << f;
        EXPECT_EQ(in.Key, f == 7 ? 'r' : 0) << f;
    }
}

TEST(StationInputs, ShrinkingDelaySendsNothingNewAndTheKeyWaitsForTheNextTarget) {
    StationInputs s;
    s.Start(4);
    s.Frame(1, 4, 1, 0);   // 5
    s.Frame(2, 4, 1, 0);   // 6
    s.Frame(3, 3, 2, 'x'); // 6 again: nothing new, the key waits
    EXPECT_EQ(s.Newest(), 6u);
    HubInput in;
    ASSERT_TRUE(s.Input(6, in));
    EXPECT_EQ(in, (HubInput{1, 0}));
    s.Frame(4, 3, 4, 0); // 7: the waiting key goes here
    ASSERT_TRUE(s.Input(7, in));
    EXPECT_EQ(in, (HubInput{4, 'x'}));
    // Two keys waiting, one new target: the older goes now, the newer with the next.
    s.Frame(5, 2, 0, 'a'); // 7 again
    s.Frame(6, 2, 0, 'b'); // 8
    s.Frame(7, 2, 0, 0);   // 9
    ASSERT_TRUE(s.Input(8, in));
    EXPECT_EQ(in.Key, 'a');
    ASSERT_TRUE(s.Input(9, in));
    EXPECT_EQ(in.Key, 'b');
}

TEST(StationInputs, AMessageCarriesAtMostItsShareFromTheOldestNotHeld) {
    StationInputs s;
    s.Start(30);
    for (std::uint32_t f = 1; f <= 10; ++f) s.Frame(f, 30, static_cast<std::uint8_t>(f), 0);
    const HubMessage m = s.Message();
    EXPECT_EQ(m.First, 1u);
    EXPECT_EQ(m.Inputs.size(), HubInputsMost);
    s.Held(25);
    EXPECT_EQ(s.Message().First, 26u);
    EXPECT_EQ(s.Message().Inputs.size(), 40u - 25u);
    // Every set held up to the newest target (the delay shrank): the newest alone still goes,
    // as no message is empty.
    s.Held(40);
    ASSERT_EQ(s.Message().Inputs.size(), 1u);
    EXPECT_EQ(s.Message().First, 40u);
    EXPECT_EQ(s.Message().Inputs[0].Bits, 10);
    s.Frame(11, 29, 7, 0); // nothing new
    EXPECT_EQ(s.Message().First, 40u);
    s.Frame(12, 29, 7, 0); // 41
    s.Held(40);
    EXPECT_EQ(s.Message().First, 41u);
    // Round trip through the wire: what the hub reads is what was meant.
    HubMessage back;
    const auto bytes = EncodeHubMessage(s.Message(), HubDirection::ToHub);
    ASSERT_TRUE(DecodeHubMessage(bytes.data(), bytes.size(), HubDirection::ToHub, back));
    EXPECT_EQ(back, s.Message());
}

HubSet Set(std::uint8_t delay, std::uint16_t present, std::uint16_t gone = 0) {
    HubSet s;
    s.Delay = delay;
    s.Present = present;
    s.Gone = gone;
    for (int k = 0; k < 16; ++k)
        if (present >> k & 1) s.Slot[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k + 1), 0};
    return s;
}

HubMessage Sets(std::uint32_t first, std::vector<HubSet> sets, std::int16_t lead = 0) {
    HubMessage m;
    m.Kind = HubKind::Sets;
    m.First = first;
    m.Sets = std::move(sets);
    m.Lead = lead;
    return m;
}

TEST(StationSets, KeepsSetsInOrderAndTakesCopiesAsNothingNew) {
    StationSets s;
    s.Start(3);
    EXPECT_EQ(s.Take(Sets(1, {Set(2, 7), Set(2, 7)}, 12), 10), StationSets::Taken::New);
    EXPECT_EQ(s.Newest(), 2u);
    EXPECT_EQ(s.Lead(), 12);
    EXPECT_EQ(s.Take(Sets(2, {Set(2, 7)}), 10), StationSets::Taken::Nothing);
    EXPECT_EQ(s.Take(Sets(2, {Set(2, 7), Set(3, 3, 4)}), 10), StationSets::Taken::New);
    EXPECT_EQ(s.Newest(), 3u);
    EXPECT_EQ(s.Gone(), 4);
    EXPECT_EQ(s.Get(3).Delay, 3);
    // Slot 3 gone: from now on sets without it are whole.
    EXPECT_EQ(s.Take(Sets(4, {Set(3, 3)}), 10), StationSets::Taken::New);
    s.Forget(4);
    EXPECT_FALSE(s.Has(3));
    EXPECT_TRUE(s.Has(4));
}

TEST(StationSets, RefusesWhatCannotBeTheHubsAndKeepsNothingOfIt) {
    struct Case {
        const char* What;
        HubMessage Message;
    };
    HubSet other = Set(2, 7);
    other.Slot[0].Bits = 99;
    const Case cases[] = {
        {"a frame past the newest target", Sets(1, {Set(2, 7), Set(2, 7), Set(2, 7)})},
        {"a gap before the first", Sets(3, {Set(2, 7)})},
        {"a slot past the roster", Sets(2, {Set(2, 15)})},
        {"a slot neither heard nor gone", Sets(2, {Set(2, 5)})},
        {"heard and gone at once", Sets(2, {Set(2, 7, 1)})},
        {"a delay of 0", Sets(2, {Set(0, 7)})},
        {"a delay past the most", Sets(2, {Set(31, 7)})},
        {"a held frame that differs", Sets(1, {other, Set(2, 7)})},
        {"a gone slot heard again", Sets(2, {Set(2, 3, 4), Set(2, 7)})},
        {"no sets", Sets(2, {})},
    };
    for (const Case& c : cases) {
        StationSets s;
        s.Start(3);
        ASSERT_EQ(s.Take(Sets(1, {Set(2, 7)}, 5), 2), StationSets::Taken::New);
        HubMessage m = c.Message;
        EXPECT_EQ(s.Take(m, 2), StationSets::Taken::Nonsense) << c.What;
        EXPECT_EQ(s.Newest(), 1u) << c.What;
        EXPECT_EQ(s.Lead(), 5) << c.What;
        EXPECT_EQ(s.Gone(), 0) << c.What;
    }
}

TEST(SetRecord, SlotsInOrderOnlyThoseInTheRingGoneOnesLeave) {
    HubSet set = Set(2, 0b1011, 0b0100); // 1, 2, 4 heard; 3 gone
    set.Slot[0] = {0x10, 'm'};
    set.Slot[1] = {0x08, 0};
    set.Slot[3] = {0x40, 27};
    // Slot 2 is a watcher: its inputs have no say.
    const NoteRecord r = SetRecord(set, [](int s) { return s != 2; });
    ASSERT_EQ(r.Inputs.size(), 3u);
    EXPECT_EQ(r.Inputs[0], (NoteInput{1, 0x10, 'm', false}));
    EXPECT_EQ(r.Inputs[1], (NoteInput{3, 0, 0, true}));
    EXPECT_EQ(r.Inputs[2], (NoteInput{4, 0x40, 27, false}));
    // A gone slot out of the ring already is not given up again.
    EXPECT_EQ(SetRecord(set, [](int s) { return s == 1; }).Inputs.size(), 1u);
}

TEST(NetMode, ValuesAndRefusals) {
    struct Case {
        const char* Value;
        bool Ok;
        NetMode::Kind Kind;
        const char* Host;
        std::uint16_t Port;
    };
    const Case cases[] = {
        {"off", true, NetMode::Kind::Off, "", HubDefaultPort},
        {"host", true, NetMode::Kind::Host, "", HubDefaultPort},
        {"host:5000", true, NetMode::Kind::Host, "", 5000},
        {"join:example.org", true, NetMode::Kind::Join, "example.org", HubDefaultPort},
        {"join:10.0.0.2:65535", true, NetMode::Kind::Join, "10.0.0.2", 65535},
        {"join:", false, {}, "", 0},
        {"join::5000", false, {}, "", 0},
        {"join:a b", false, {}, "", 0},
        {"host:0", false, {}, "", 0},
        {"host:65536", false, {}, "", 0},
        {"host:12x", false, {}, "", 0},
        {"host:", false, {}, "", 0},
        {"hosting", false, {}, "", 0},
        {"lan", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        NetMode m;
        std::string message;
        EXPECT_EQ(ParseNetMode(c.Value, m, message), c.Ok) << c.Value;
        if (!c.Ok) {
            EXPECT_NE(message.find(c.Value), std::string::npos) << message;
            continue;
        }
        EXPECT_EQ(m.What, c.Kind) << c.Value;
        EXPECT_EQ(m.Host, c.Host) << c.Value;
        EXPECT_EQ(m.Port, c.Port) << c.Value;
    }
}

TEST(RefusalLine, EveryRefusalHasALineAndLeavingHasNone) {
    for (std::uint32_t r = 1; r <= 8; ++r) {
        if (r == static_cast<std::uint32_t>(HubRefusal::Left)) {
            EXPECT_EQ(RefusalLine(r), "");
            continue;
        }
        EXPECT_FALSE(RefusalLine(r).empty()) << r;
    }
    EXPECT_EQ(RefusalLine(0), "");
    EXPECT_EQ(RefusalLine(99), "");
}

} // namespace

namespace {

TEST(TimeSync, ALeadMovesTheOffsetWithinAThirdOfAFrameAndItDecaysWhenGone) {
    // A steady 2 ms lead: about the whole of it within a second (70 frames), never past the most.
    std::uint64_t offset = 0;
    for (int f = 0; f < 70; ++f) offset = TimeSyncOffset(offset, 20);
    EXPECT_GE(offset, 1900u);
    EXPECT_LE(offset, 2100u);
    for (int f = 0; f < 700; ++f) offset = TimeSyncOffset(offset, 20);
    EXPECT_EQ(offset, TimeSyncMostMicros);
    // Noise moves nothing up; no lead brings it down, slowly.
    EXPECT_EQ(TimeSyncOffset(0, 3), 0u);
    EXPECT_EQ(TimeSyncOffset(1000, 0), 995u);
    EXPECT_EQ(TimeSyncOffset(3, -50), 0u);
}

TEST(TimeSync, AStationAheadByLessThanTheMostComesLevelWithTheOther) {
    // Two stations, A's inputs 3 ms ahead of B's; the hub reports A's lead as the mean of the
    // last 70 frames. A's offset delays its inputs until the lead is within the dead band.
    const std::int64_t ahead = 3000;
    std::deque<std::int64_t> leads;
    std::int64_t sum = 0;
    std::uint64_t offset = 0;
    for (int f = 0; f < 70 * 20; ++f) {
        const std::int64_t lead = ahead - static_cast<std::int64_t>(offset);
        leads.push_back(lead);
        sum += lead;
        if (leads.size() > 70) {
            sum -= leads.front();
            leads.pop_front();
        }
        const auto tenths = static_cast<std::int16_t>(
            std::max<std::int64_t>(0, sum / static_cast<std::int64_t>(leads.size())) / 100);
        offset = TimeSyncOffset(offset, tenths);
    }
    EXPECT_NEAR(static_cast<double>(offset), 3000.0, 700.0);
}

} // namespace
