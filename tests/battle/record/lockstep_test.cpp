// The melee must come out the same every time, and a demo of it must replay it exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include <cstdlib>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "melee_fixture.h"

namespace {

struct MeleeRun {
    std::uint64_t Hash = 0;
    std::string Trace;
    MeleeStats Stats;
};

// Runs the melee, collecting the trace through a temporary file as the real writer does.
MeleeRun RunTracedMelee(int frames, bool scripted = true) {
    MeleeRun run;
    std::FILE* f = std::tmpfile();
    StartTrace(f);
    run.Stats = scripted ? RunScriptedMelee(frames) : RunMelee(frames, true);
    StopTrace();
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) run.Trace.append(buf, n);
    std::fclose(f);
    run.Hash = StateHash();
    return run;
}

TEST(Melee, FightsAndGivesTheSameHashAndTraceEveryTime) {
    MeleeRun first = RunTracedMelee(MeleeFrames);
    // The fixture is only worth something if it really fought.
    EXPECT_EQ(first.Stats.Frames, MeleeFrames);
    EXPECT_GT(first.Stats.ShipDeaths, 5);
    EXPECT_GT(first.Stats.Respawns, 2);
    EXPECT_GT(first.Stats.SpecialFrames, 100);
    EXPECT_GT(first.Stats.Shots, 500);

    MeleeRun second = RunTracedMelee(MeleeFrames);
    EXPECT_EQ(first.Hash, second.Hash);
    EXPECT_EQ(first.Trace, second.Trace);
    // For comparing builds by eye (bench_melee_hash prints the same value).
    std::printf("melee hash: %016llx\n", static_cast<unsigned long long>(first.Hash));
}

TEST(Melee, RecordedDemoReplaysToTheSameHashAndTrace) {
    char path[] = "/tmp/drell_melee_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    // Recorded through the real input path: keys held in the key-down table, read by the
    // battle's input step.
    StartHeadlessMachine();
    SetUpMelee();
    ASSERT_TRUE(StartDemoRecording(path, error)) << error;
    MeleeRun live = RunTracedMelee(1500, false);
    StopDemo();

    // The replay starts from a different, wrong state: the demo's start must replace it, and
    // with no script the keys come only from the demo.
    SetUpMelee();
    ObjectTable[3].X += 1000;
    ASSERT_TRUE(StartDemoPlayback(path, error)) << error;
    MeleeRun replay;
    {
        std::FILE* f = std::tmpfile();
        StartTrace(f);
        LockstepBattleStart();
        int frames = 0;
        while (true) {
            RunBattleFrame();
            ++frames;
            if (!LockstepFrameEnd()) break;
        }
        LockstepBattleEnd();
        StopTrace();
        std::rewind(f);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) replay.Trace.append(buf, n);
        std::fclose(f);
        EXPECT_EQ(frames, 1500);
    }
    EXPECT_TRUE(DemoFinished());
    StopDemo();
    EXPECT_EQ(StateHash(), live.Hash);
    EXPECT_EQ(replay.Trace, live.Trace);
    std::remove(path);
}

TEST(StateHash, SeesDecidingFieldsButNotPictures) {
    SetUpMelee();
    const std::uint64_t base = StateHash();
    BattleState.Star[3].X += 100;
    BattleState.Particles[5].Age = 7;
    EXPECT_EQ(StateHash(), base);
    ObjectTable[4].Projectiles[12].X += 1e-9;
    EXPECT_NE(StateHash(), base);
    ObjectTable[4].Projectiles[12].X -= 1e-9;
    SquaredDistance[2][20] += 1;
    EXPECT_NE(StateHash(), base);
    SquaredDistance[2][20] -= 1;
    EXPECT_EQ(StateHash(), base);
    // The dump names the fields, so two runs can be compared line by line.
    const std::string dump = StateDump();
    EXPECT_NE(dump.find("Object[4].Projectile[12].X "), std::string::npos);
    EXPECT_NE(dump.find("BattleState.EnemiesLeft 1\n"), std::string::npos);
}

TEST(Snapshot, RoundTripsAndRefusesDamage) {
    SetUpMelee();
    const std::uint64_t base = StateHash();
    std::vector<std::uint8_t> snap = SaveBattleSnapshot();
    ObjectTable[2].Hull = 3;
    std::string error;
    ASSERT_TRUE(LoadBattleSnapshot(snap, error)) << error;
    EXPECT_EQ(StateHash(), base);

    std::vector<std::uint8_t> cut(snap.begin(), snap.end() - 1);
    EXPECT_FALSE(LoadBattleSnapshot(cut, error));
    EXPECT_NE(error.find("damaged"), std::string::npos);

    // A target outside the table must be refused, not used as an index.
    ObjectTable[2].Target = 200;
    std::vector<std::uint8_t> bad = SaveBattleSnapshot();
    ASSERT_TRUE(LoadBattleSnapshot(snap, error));
    EXPECT_FALSE(LoadBattleSnapshot(bad, error));
    EXPECT_EQ(StateHash(), base); // refused snapshots change nothing
}

TEST(DemoFile, RefusesOtherFilesVersionsAndDamage) {
    SetUpMelee();
    Demo demo;
    demo.Battles.push_back({SaveBattleSnapshot(), {FrameInputs{{{1, 16, 0}}}, FrameInputs{{{1, 8, 'r'}}}}});
    const std::vector<std::uint8_t> good = EncodeDemo(demo);
    Demo back;
    std::string error;
    ASSERT_TRUE(DecodeDemo(good, back, error)) << error;
    ASSERT_EQ(back.Battles.size(), 1u);
    EXPECT_EQ(back.Battles[0].Frames.size(), 2u);
    EXPECT_EQ(back.Battles[0].Frames[1].Inputs[0].Key, 'r');

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Message;
    };
    std::vector<std::uint8_t> version = good, flipped = good, cut = good, slot = good;
    version[8] = 2;
    flipped[good.size() / 2] ^= 0x40;
    cut.resize(good.size() - 5);
    slot[good.size() - 1 - 8 - 3] = 17; // the slot byte of the last input
    const Case cases[] = {
        {"not a demo", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0}, "not a Drellvane demo"},
        {"other version", version, "version 2"},
        {"flipped byte", flipped, "damaged"},
        {"cut short", cut, "damaged"},
        {"bad slot", slot, "damaged"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DecodeDemo(c.Bytes, back, error)) << c.Name;
        EXPECT_NE(error.find(c.Message), std::string::npos) << c.Name << ": " << error;
        EXPECT_TRUE(back.Battles.empty()) << c.Name;
    }
}

} // namespace

namespace {
int ExchangesSeen = 0;
// A serial line that dies in the third frame, as the link says: zeros, and the loss.
void DyingLine(std::uint8_t, std::uint8_t, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    otherBits = otherKey = 0;
    if (++ExchangesSeen == 3) BattleLink.Lost = true;
}
} // namespace

// Recording puts its own hook between the battle and the link; a link lost inside it must
// still end the battle after that frame.
TEST(Demo, ALinkLostWhileRecordingEndsTheBattle) {
    char path[] = "/tmp/drell_lost_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    StartHeadlessMachine();
    ClearBattle();
    BattleState.GameKind = SerialCable;
    BattleState.LocalSlot = 1;
    BattleState.EnemiesLeft = 1;
    PlaceShip(1, 1, LocalPlayer, 7000, 2000, 0);
    PlaceShip(2, 2, EnemyHuman, 9000, 2000, 180);
    ExchangesSeen = 0;
    BattleLink.Exchange = DyingLine;
    BattleLink.Lost = false;
    ASSERT_TRUE(StartDemoRecording(path, error)) << error;
    RunBattle();
    StopDemo();
    EXPECT_EQ(ExchangesSeen, 3);
    EXPECT_TRUE(BattleLink.Lost);
    BattleLink = BattleLinkPort{};
    std::remove(path);
}
