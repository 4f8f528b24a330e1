// The checkpoints of a network battle: which checkpoint the stations agreed on, where they
// are found apart; the window a replay is made of; the demo that carries a station's record,
// and its playback naming the first field that differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/net/checkpoints.h"
#include "battle/record/demofile.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statecompare.h"
#include "melee_fixture.h"

namespace {

// One thing that happens to the book, and what it must answer.
struct Step {
    char Kind;           // 'O' own hash, 'H' a hash heard, 'D' stations given up
    int Slot;            // H: the sender; D: bits of the stations
    std::uint32_t Frame; // O, H
    std::uint64_t Hash;  // O, H
    std::uint32_t Apart; // the difference found now (0: none)
    std::uint32_t Agreed;
};

struct BookCase {
    const char* Name;
    std::vector<Step> Steps;
};

constexpr std::uint16_t TwoAndThree = 0b110; // this station is player 1 of three

TEST(CheckpointBook, AgreesOnlyWhenEveryStationSaidTheSame) {
    const BookCase cases[] = {
        {"all agree", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 3, 70, 1, 0, 70}}},
        {"heard before reached", {{'H', 2, 70, 1, 0, 0}, {'H', 3, 70, 1, 0, 0}, {'O', 0, 70, 1, 0, 70}}},
        {"apart when reached", {{'H', 2, 70, 9, 0, 0}, {'O', 0, 70, 1, 70, 0}}},
        {"apart when heard", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 3, 70, 2, 70, 0}}},
        {"apart after an agreed one",
         {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 3, 70, 1, 0, 70}, {'O', 0, 140, 5, 0, 70},
          {'H', 3, 140, 6, 140, 70}}},
        {"a later agreement settles an older gap",
         {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'O', 0, 140, 2, 0, 0}, {'H', 2, 140, 2, 0, 0},
          {'H', 3, 140, 2, 0, 140}, {'H', 3, 70, 7, 0, 140}}},
        {"a station given up has no say", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'D', 0b100, 0, 0, 0, 70}}},
        {"a station silent for three checkpoints has no say",
         {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 3, 70, 1, 0, 70}, {'O', 0, 140, 1, 0, 70},
          {'H', 3, 140, 1, 0, 70}, {'O', 0, 210, 1, 0, 70}, {'H', 3, 210, 1, 0, 70}, {'O', 0, 280, 1, 0, 210}}},
        {"a hash repeated is no news", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}}},
        {"a station that changes its word", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 70, 1, 0, 0}, {'H', 2, 70, 4, 70, 0}}},
        {"strangers and odd frames are ignored",
         {{'O', 0, 70, 1, 0, 0}, {'H', 5, 70, 9, 0, 0}, {'H', 2, 71, 9, 0, 0}, {'H', 2, 0, 9, 0, 0},
          {'H', 17, 70, 9, 0, 0}, {'O', 0, 71, 9, 0, 0}}},
        // (Nobody else said anything of the last three checkpoints there: 490 agrees alone.)
        {"no checkpoint kept far ahead", {{'O', 0, 70, 1, 0, 0}, {'H', 2, 490, 9, 0, 0}, {'O', 0, 490, 1, 0, 490}}},
    };
    for (const BookCase& c : cases) {
        CheckpointBook book;
        book.Start(TwoAndThree);
        for (std::size_t k = 0; k < c.Steps.size(); ++k) {
            const Step& s = c.Steps[k];
            std::uint32_t apart = 0;
            if (s.Kind == 'O') apart = book.Own(s.Frame, s.Hash);
            if (s.Kind == 'H') apart = book.Heard(s.Slot, s.Frame, s.Hash);
            if (s.Kind == 'D') book.Drop(static_cast<std::uint16_t>(s.Slot));
            EXPECT_EQ(apart, s.Apart) << c.Name << ", step " << k + 1;
            EXPECT_EQ(book.Agreed(), s.Agreed) << c.Name << ", step " << k + 1;
        }
    }
}

TEST(CheckpointBook, KeepsFewCheckpointsAndRepeatsTheLatest) {
    CheckpointBook book;
    book.Start(TwoAndThree);
    for (std::uint32_t f = 1; f <= 20; ++f) EXPECT_EQ(book.Own(f * CheckpointEvery, f), 0u);
    const auto latest = book.Latest(3);
    ASSERT_EQ(latest.size(), 3u);
    EXPECT_EQ(latest[0], (std::pair<std::uint32_t, std::uint64_t>{20 * CheckpointEvery, 20}));
    EXPECT_EQ(latest[2].first, 18 * CheckpointEvery);
    EXPECT_EQ(book.Latest(100).size(), CheckpointsKept);
    // Agreed ones are still repeated: the others may have missed them.
    book.Start(TwoAndThree);
    book.Own(70, 1);
    book.Heard(2, 70, 1);
    book.Heard(3, 70, 1);
    book.Own(140, 2);
    ASSERT_EQ(book.Agreed(), 70u);
    EXPECT_EQ(book.Latest(3), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{140, 2}, {70, 1}}));
}

std::vector<std::uint8_t> State(std::uint8_t tag) {
    return {'S', 'N', 'A', 'P', tag};
}

TEST(CheckpointWindow, ReplaysFromItsFirstFrameToTheOneAsked) {
    CheckpointWindow w;
    w.Start(State(0));
    for (std::uint8_t f = 1; f <= 9; ++f) w.Frame(f, FrameInputs{{{1, f, 0}}}, State(f));
    w.Frame(11, FrameInputs{}, State(11)); // a gap: not a run of frames, not kept
    w.From(4);
    EXPECT_EQ(w.First(), 4u);
    EXPECT_EQ(w.Last(), 9u);
    const DemoBattle b = w.Replay(7);
    EXPECT_EQ(b.Snapshot, State(4));
    EXPECT_EQ(b.FirstFrame, 5u);
    ASSERT_EQ(b.Frames.size(), 3u);
    ASSERT_EQ(b.Recorded.size(), 3u);
    EXPECT_EQ(b.Frames[0].Inputs[0].Bits, 5);
    EXPECT_EQ(b.Recorded[2], State(7));
}

TEST(DemoFile, CarriesARecordAndKeepsPlainDemosAsTheyWere) {
    SetUpMelee();
    Demo plain;
    plain.Battles.push_back({SaveBattleSnapshot(), {FrameInputs{{{1, 16, 0}}}, FrameInputs{{{1, 8, 'r'}}}}});
    const std::vector<std::uint8_t> v1 = EncodeDemo(plain);
    EXPECT_EQ(v1[8], 1); // a demo without a record stays version 1
    Demo recorded = plain;
    recorded.Battles[0].FirstFrame = 141;
    recorded.Battles[0].Recorded = {State(1), State(2)};
    const std::vector<std::uint8_t> v2 = EncodeDemo(recorded);
    EXPECT_EQ(v2[8], 2);
    Demo back;
    std::string error;
    ASSERT_TRUE(DecodeDemo(v2, back, error)) << error;
    EXPECT_EQ(back.Battles[0].FirstFrame, 141u);
    EXPECT_EQ(back.Battles[0].Recorded, recorded.Battles[0].Recorded);
    EXPECT_EQ(EncodeDemo(back), v2);

    // A record where version 1 has none, a record of another length than its battle, a
    // version 2 without a record, a damaged record.
    std::vector<std::uint8_t> oldVersion = v2, count = v2, bare = v1, flipped = v2;
    oldVersion[8] = 1;
    bare[8] = 2;
    const std::size_t record = v1.size() - 1; // where the record starts in v2
    ASSERT_EQ(v2[record], 'C');
    count[record + 5] = 3;
    flipped[v2.size() - 12] ^= 1;
    for (const auto& [name, bytes] : {std::pair{"record in version 1", oldVersion}, std::pair{"count", count},
                                      std::pair{"version 2 bare", bare}, std::pair{"flipped", flipped}}) {
        EXPECT_FALSE(DecodeDemo(bytes, back, error)) << name;
        EXPECT_NE(error.find("damaged"), std::string::npos) << name << ": " << error;
        EXPECT_TRUE(back.Battles.empty()) << name;
    }
}

TEST(StateCompare, NamesTheFirstFieldThatDiffers) {
    struct Case {
        const char* First;
        const char* Second;
        bool Found;
        const char* Field;
        const char* A;
        const char* B;
    } cases[] = {
        {"Object[1].X 1\nObject[1].Y 2\n", "Object[1].X 1\nObject[1].Y 2\n", false, "", "", ""},
        {"Object[1].X 1\nObject[1].Y 2\nObject[2].X 5\n", "Object[1].X 1\nObject[1].Y 3\nObject[2].X 6\n", true,
         "Object[1].Y", "2", "3"},
        {"A 1\n", "A 1\nB 2\n", true, "B", "", "B 2"},
    };
    for (const Case& c : cases) {
        const FieldDifference d = FirstDifference(c.First, c.Second);
        EXPECT_EQ(d.Found, c.Found) << c.First;
        if (!c.Found) continue;
        EXPECT_EQ(d.Field, c.Field);
        EXPECT_EQ(d.First, c.A);
        EXPECT_EQ(d.Second, c.B);
    }
}

// A live run of the melee kept as a station keeps it (through the battle's own hooks), with
// one ship moved in its record at frame `perturb` (0: none); played back from frame 11.
CheckpointWindow LiveWindow;
FrameInputs LastInputs;
std::uint32_t LastFrame = 0;
int PerturbAt = 0;

void KeepGathered(std::uint32_t frame, const FrameInputs& inputs) {
    LastFrame = frame;
    LastInputs = inputs;
}
void KeepStart() {
    LiveWindow.Start(SaveBattleSnapshot());
}
void KeepFrame() {
    if (static_cast<int>(LastFrame) == PerturbAt) ObjectTable[5].X += 1.0;
    LiveWindow.Frame(LastFrame, LastInputs, SaveBattleSnapshot());
}

std::string PlayedBack(int perturb) {
    SetUpMelee();
    BattleLink = BattleLinkPort{};
    BattleLink.RingGathered = KeepGathered;
    BattleLink.LiveBattleStarts = KeepStart;
    BattleLink.LiveFrameEnds = KeepFrame;
    PerturbAt = perturb;
    LockstepBattleStart();
    for (int f = 1; f <= 30; ++f) {
        RunBattleFrame();
        LockstepFrameEnd();
    }
    LockstepBattleEnd();
    BattleLink = BattleLinkPort{};
    LiveWindow.From(10);
    Demo demo;
    demo.Battles.push_back(LiveWindow.Replay(30));
    EXPECT_EQ(demo.Battles[0].Frames.size(), 20u);

    SetUpMelee();
    StartDemoPlayback(demo);
    testing::internal::CaptureStderr();
    LockstepBattleStart();
    while (true) {
        RunBattleFrame();
        if (!LockstepFrameEnd()) break;
    }
    LockstepBattleEnd();
    StopDemo();
    return testing::internal::GetCapturedStderr();
}

TEST(OutOfStepReplay, NamesTheFirstDifferingFieldOrNone) {
    const std::string same = PlayedBack(0);
    EXPECT_NE(same.find("battle 1 replays frames 11 to 30 of a network battle"), std::string::npos) << same;
    EXPECT_NE(same.find("no difference from the record in frames 11 to 30"), std::string::npos) << same;
    EXPECT_EQ(same.find("first difference"), std::string::npos) << same;

    const std::string moved = PlayedBack(17);
    const std::size_t at = moved.find("first difference at frame 17: Object[5].X recorded ");
    ASSERT_NE(at, std::string::npos) << moved;
    EXPECT_NE(moved.find(", replayed ", at), std::string::npos) << moved;
    EXPECT_EQ(moved.find("first difference", at + 1), std::string::npos) << "told once: " << moved;
    EXPECT_EQ(moved.find("no difference"), std::string::npos) << moved;
}

} // namespace
