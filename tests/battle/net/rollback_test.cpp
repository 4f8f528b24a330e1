// Re-simulation: the battle of a few frames ago simulated forward again must come out exactly
// as if its frames had taken the new inputs in the first place, scenery included; what the
// frames give out (sound effects, the listener's events) is given once over all runs of a
// frame; and the re-simulation check finds no difference in a deterministic battle and names
// the frame and the field of one that is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "battle/io/events.h"
#include "battle/io/input.h"
#include "battle/io/outputledger.h"
#include "battle/loop.h"
#include "battle/net/rollback.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle/view/camera.h"
#include "battle/view/display.h"
#include "melee_fixture.h"
#include "services/settings.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

// The player's inputs of frame f as a frame's record.
FrameInputs PlayerInputs(std::uint8_t bits, std::uint8_t key = 0) {
    return FrameInputs{{SlotInput{1, bits, key}}};
}

// What the player sees of a battle besides its deciding state.
struct Scenery {
    std::uint64_t Hash = 0;
    std::vector<std::uint8_t> Snapshot; // the whole state walk, stars and seed too
    std::vector<Particle> Sparks;
    std::uint16_t SparkCursor = 0;
    bool operator==(const Scenery& o) const {
        if (Hash != o.Hash || Snapshot != o.Snapshot || SparkCursor != o.SparkCursor) return false;
        for (std::size_t k = 0; k < Sparks.size(); ++k) {
            const Particle& a = Sparks[k];
            const Particle& b = o.Sparks[k];
            if (a.Active != b.Active || (a.Active && (a.X != b.X || a.Y != b.Y || a.Age != b.Age ||
                                                      a.Direction != b.Direction || a.Lifetime != b.Lifetime)))
                return false;
        }
        return true;
    }
};

Scenery SceneryNow() {
    Scenery s;
    s.Hash = StateHash();
    s.Snapshot = SaveBattleSnapshot();
    for (const Particle& p : BattleState.Particles) s.Sparks.push_back(p);
    s.SparkCursor = BattleState.ParticleCursor;
    return s;
}

int ActiveSparks() {
    int n = 0;
    for (const Particle& p : BattleState.Particles) n += p.Active;
    return n;
}

// The scenery moves as in a drawn battle, without drawing.
class Rewinding : public ::testing::Test {
  protected:
    void SetUp() override { BattleSceneryMoves = true; }
    void TearDown() override {
        BattleSceneryMoves = false;
        StopDemo();
        StopOutputLedger();
    }
};

// The fleet battle played from `demo` for `frames` frames; with `rewind`, each frame is kept.
void PlayFleet(const Demo& demo, int frames, BattleRewind* rewind = nullptr) {
    StartDemoPlayback(demo);
    LockstepBattleStart();
    if (rewind) rewind->Start(1);
    for (int f = 1; f <= frames; ++f) {
        RunBattleFrame();
        if (rewind) rewind->Ran(demo.Battles[0].Frames[f - 1]);
    }
    StopDemo();
}

TEST_F(Rewinding, KeepsTheLastElevenFrameStarts) {
    const Demo demo = FleetDemo(40);
    BattleRewind rewind;
    EXPECT_FALSE(rewind.Started());
    EXPECT_FALSE(rewind.Resimulate(1));
    StartDemoPlayback(demo);
    LockstepBattleStart();
    rewind.Start(1);
    EXPECT_EQ(rewind.Oldest(), 1u);
    EXPECT_EQ(rewind.Next(), 1u);
    EXPECT_EQ(rewind.Inputs(1), nullptr); // not run yet
    EXPECT_EQ(rewind.RunNewestAgain().Found, false);
    for (int f = 1; f <= 25; ++f) {
        RunBattleFrame();
        rewind.Ran(demo.Battles[0].Frames[f - 1]);
        EXPECT_EQ(rewind.Next(), static_cast<std::uint32_t>(f + 1));
        EXPECT_EQ(rewind.Oldest(), static_cast<std::uint32_t>(f + 1 > BattleRewind::Kept ? f + 2 - BattleRewind::Kept : 1));
    }
    StopDemo();
    // Frames 16..25 can be simulated again; the present's start (26) is kept too.
    EXPECT_EQ(rewind.Oldest(), 16u);
    EXPECT_EQ(rewind.Next(), 26u);
    ASSERT_NE(rewind.Inputs(16), nullptr);
    EXPECT_EQ(rewind.Inputs(16)->Inputs, demo.Battles[0].Frames[15].Inputs);
    EXPECT_EQ(rewind.Inputs(15), nullptr);
    EXPECT_EQ(rewind.Inputs(26), nullptr);
    EXPECT_FALSE(rewind.Replace(15, PlayerInputs(BitFire)));
    EXPECT_FALSE(rewind.Replace(26, PlayerInputs(BitFire)));
    const Scenery present = SceneryNow();
    EXPECT_FALSE(rewind.Resimulate(15));
    EXPECT_FALSE(rewind.Resimulate(26));
    EXPECT_EQ(SceneryNow(), present); // refused: nothing done
    // The same inputs again from the oldest frame: the same present.
    ASSERT_TRUE(rewind.Resimulate(16));
    EXPECT_EQ(SceneryNow(), present);
    rewind.Stop();
    EXPECT_FALSE(rewind.Started());
}

// Frames from..to of the demo's player flown another way: turning and firing.
Demo Corrected(Demo demo, int from, int to) {
    for (int f = from; f <= to; ++f) demo.Battles[0].Frames[f - 1] = PlayerInputs(BitTurnLeft | BitFire | BitThrust);
    return demo;
}

// A frame well into the fleet battle where sparks fly on the screen and the player's ship
// has been alive for the last frames, so that flying it otherwise changes the battle.
int PresentWithSparks(const Demo& demo) {
    StartDemoPlayback(demo);
    LockstepBattleStart();
    int alive = 0;
    for (int f = 1; f <= static_cast<int>(demo.Battles[0].Frames.size()); ++f) {
        RunBattleFrame();
        alive = ObjectTable[1].DeathTimer == 0 ? alive + 1 : 0;
        if (f >= 300 && alive > BattleRewind::Kept && ActiveSparks() > 20) {
            StopDemo();
            return f;
        }
    }
    StopDemo();
    return 0;
}

TEST_F(Rewinding, ResimulatedIsAsIfTheInputsHadComeInTime) {
    const int Present = PresentWithSparks(FleetDemo(3000));
    ASSERT_GT(Present, 0);
    const Demo predicted = FleetDemo(Present);
    struct Case {
        int From, To; // the frames whose inputs turn out different
    };
    for (const Case c : {Case{Present, Present}, Case{Present - 4, Present - 2}, Case{Present - 9, Present},
                         Case{Present - 9, Present - 9}}) {
        SCOPED_TRACE("frames " + std::to_string(c.From) + " to " + std::to_string(c.To));
        const Demo corrected = Corrected(predicted, c.From, c.To);
        PlayFleet(corrected, Present);
        const Scenery straight = SceneryNow();
        EXPECT_GT(ActiveSparks(), 0);

        BattleRewind rewind;
        PlayFleet(predicted, Present, &rewind);
        const Scenery before = SceneryNow();
        ASSERT_NE(before.Hash, straight.Hash); // the correction matters
        for (int f = c.From; f <= c.To; ++f)
            ASSERT_TRUE(rewind.Replace(static_cast<std::uint32_t>(f), corrected.Battles[0].Frames[f - 1]));
        ASSERT_TRUE(rewind.Resimulate(static_cast<std::uint32_t>(c.From)));
        EXPECT_TRUE(SceneryNow() == straight);

        // And the battle goes on from there as the straight run does.
        const FrameInputs next = PlayerInputs(BitThrust);
        RunBattleFrameWith(next);
        rewind.Ran(next);
        const std::uint64_t resimulatedOn = StateHash();
        PlayFleet(corrected, Present);
        RunBattleFrameWith(next);
        EXPECT_EQ(resimulatedOn, StateHash());
        rewind.Stop();
    }
}

// A listener that counts what it hears.
struct Heard {
    int Hits = 0, Destroyed = 0;
};
Heard Listened;
void CountHit(int) {
    ++Listened.Hits;
}
void CountDestroyed(int) {
    ++Listened.Destroyed;
}

TEST_F(Rewinding, TheCheckFindsNoDifferenceAndEventsComeOnce) {
    // The fleet battle with the check and without it: the same battle, the same events heard.
    constexpr int Frames = 3000;
    const Demo demo = FleetDemo(Frames);
    BattleEvents.ShipHit = CountHit;
    BattleEvents.ShipDestroyed = CountDestroyed;
    Heard plain, checked;
    std::uint64_t plainHash = 0, checkedHash = 0;
    for (const bool check : {false, true}) {
        Listened = Heard{};
        SetResimulationCheck(check);
        StartDemoPlayback(demo);
        RunMelee(Frames);
        StopDemo();
        (check ? checked : plain) = Listened;
        (check ? checkedHash : plainHash) = StateHash();
        EXPECT_FALSE(ResimulationCheckFailed());
    }
    SetResimulationCheck(false);
    BattleEvents = BattleEventHooks{};
    EXPECT_GT(plain.Hits, 100);
    EXPECT_GT(plain.Destroyed, 10);
    EXPECT_EQ(checked.Hits, plain.Hits);
    EXPECT_EQ(checked.Destroyed, plain.Destroyed);
    EXPECT_EQ(checkedHash, plainHash);
}

// Faults the check must catch: something a frame depends on that the state walk does not
// hold, so the frame's second run from its start comes out otherwise.
unsigned FaultCount = 0;
void EnergyByOwnCount(int slot) { // a listener that changes the battle by a count of its own
    if (++FaultCount % 5 == 0 && ObjectTable[slot].Energy > 0) --ObjectTable[slot].Energy;
}
bool Unsaved = false;
void FlipUnsaved() { // a value outside the walk that the battle reads, changed by every run
    Unsaved = !Unsaved;
}
void HullByUnsaved(int slot) {
    FlipUnsaved();
    if (Unsaved && ObjectTable[slot].Hull > 1) --ObjectTable[slot].Hull;
}

TEST_F(Rewinding, TheCheckNamesTheFrameAndFieldOfAFault) {
    struct Fault {
        const char* Name;
        void (*Hit)(int);
        const char* Field;
    };
    for (const Fault& fault : {Fault{"own count", EnergyByOwnCount, ".Energy was "},
                               Fault{"unsaved value", HullByUnsaved, ".Hull was "}}) {
        SCOPED_TRACE(fault.Name);
        FaultCount = 0;
        Unsaved = false;
        const Demo demo = FleetDemo(2000);
        BattleEvents.ShipHit = fault.Hit;
        SetResimulationCheck(true);
        StartDemoPlayback(demo);
        std::FILE* err = std::tmpfile();
        const int saved = dup(2);
        dup2(fileno(err), 2);
        const MeleeStats s = RunMelee(2000);
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        StopDemo();
        BattleEvents = BattleEventHooks{};
        std::rewind(err);
        char line[512] = {};
        const bool said = std::fgets(line, sizeof line, err) != nullptr;
        std::fclose(err);
        EXPECT_TRUE(ResimulationCheckFailed());
        SetResimulationCheck(false);
        // Stopped at the first frame that differs: long before the demo's end.
        EXPECT_LT(s.Frames, 2000);
        ASSERT_TRUE(said);
        const std::string text = line;
        const std::string frame = "frame " + std::to_string(s.Frames) + " came out different";
        EXPECT_NE(text.find("drellvane: re-simulation check: " + frame), std::string::npos) << text;
        EXPECT_NE(text.find(fault.Field), std::string::npos) << text;
    }
}

// The effects, as the sound service starts them: a stereo card, each effect on the first free
// of the four voices, so every start shows as one more voice sounding.
class Hearing : public Rewinding {
  protected:
    std::string Sample = std::string(::testing::TempDir()) + "shot.raw";
    Array1<std::int16_t, 14> EffectsBefore = EffectSample;
    void SetUp() override {
        Rewinding::SetUp();
        std::ofstream(Sample, std::ios::binary) << std::string(2000, '\x40');
        SoundConfig = SoundConfigRecord{};
        SoundConfig.CardKind = 2;
        SoundMode = 0;
        ReleaseSamples();
        ResetVoiceToggles();
        const std::uint16_t shot = LoadSample(Sample.c_str(), 0);
        ASSERT_NE(shot, NoSample);
        for (auto& e : EffectSample) e = -1;
        EffectSample[1] = static_cast<std::int16_t>(shot); // the main weapon's
        ClearBattle();
        Settings.SoundEffects = true;
        PlaceShip(1, 1, LocalPlayer, 5000, 4000, 0); // far from every homeworld
        // No homeworld, no asteroid in the battle: nothing measures their distances, so say
        // they are far.
        for (int h = 1; h <= 9; ++h) SquaredDistance[1][HomeworldBase + h] = 1e12;
        CameraStep();
    }
    void TearDown() override {
        Settings.SoundEffects = false;
        EffectSample = EffectsBefore;
        ReleaseSamples();
        Rewinding::TearDown();
    }
    static int Sounding() {
        int n = 0;
        for (const EffectVoice& v : EffectVoices) n += v.Active;
        return n;
    }
    // A frame run live and kept.
    static void Live(BattleRewind& rewind, std::uint8_t bits) {
        const FrameInputs inputs = PlayerInputs(bits);
        RunBattleFrameWith(inputs);
        rewind.Ran(inputs);
        ASSERT_EQ(ObjectTable[1].DeathTimer, 0);
    }
};

TEST_F(Hearing, AShotResimulatedThreeTimesIsHeardOnce) {
    BattleRewind rewind;
    rewind.Start(1);
    Live(rewind, 0);
    Live(rewind, BitFire); // frame 2: the shot
    Live(rewind, 0);
    ASSERT_EQ(Sounding(), 1);
    // The mixer has played some of it meanwhile.
    EffectVoice& voice = *std::find_if(EffectVoices.begin(), EffectVoices.end(), [](const EffectVoice& v) { return v.Active; });
    voice.Position += 300;
    voice.BytesLeft -= 300;
    const EffectVoice playing = voice;
    const std::uint64_t present = StateHash();
    for (const std::uint32_t from : {2u, 1u, 2u}) {
        ASSERT_TRUE(rewind.Resimulate(from));
        EXPECT_EQ(StateHash(), present);
    }
    EXPECT_EQ(Sounding(), 1);
    EXPECT_EQ(voice.Position, playing.Position); // not started over either
    EXPECT_EQ(voice.BytesLeft, playing.BytesLeft);
    for (int v = 0; v < 4; ++v) EffectVoices[v].Active = false;
}

TEST_F(Hearing, AShotTakenBackIsLeftToEndAndANewOneIsHeardOnce) {
    BattleRewind rewind;
    rewind.Start(1);
    Live(rewind, BitFire); // frame 1: the predicted shot
    Live(rewind, 0);
    ASSERT_EQ(Sounding(), 1);
    // The player did not fire in frame 1 after all: no new sound, the one started ends alone.
    ASSERT_TRUE(rewind.Replace(1, PlayerInputs(0)));
    ASSERT_TRUE(rewind.Resimulate(1));
    EXPECT_EQ(Sounding(), 1);
    // Yes he did (the first guess was right): it is still sounding, not started again.
    ASSERT_TRUE(rewind.Replace(1, PlayerInputs(BitFire)));
    ASSERT_TRUE(rewind.Resimulate(1));
    EXPECT_EQ(Sounding(), 1);
    // A shot in frame 2 that only the new run makes (the first shot's delay is over by then
    // in no run, so move the first): heard at once, and once however often it runs again.
    ASSERT_TRUE(rewind.Replace(1, PlayerInputs(0)));
    ASSERT_TRUE(rewind.Replace(2, PlayerInputs(BitFire)));
    ASSERT_TRUE(rewind.Resimulate(1));
    EXPECT_EQ(Sounding(), 2);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(rewind.Resimulate(k % 2 + 1));
    EXPECT_EQ(Sounding(), 2);
    for (int v = 0; v < 4; ++v) EffectVoices[v].Active = false;
}

} // namespace
