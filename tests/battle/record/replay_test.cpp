// A battle of every kind, flown live through the keyboard (and a scripted other side on the
// link), recorded, then played back from the recording alone: the playback must take in the
// very inputs the live frames did, so both runs give the same trace frame by frame and end in
// the same state.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "machine/pc/input.h"
#include "melee_fixture.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

constexpr std::uint8_t Esc = 27, Enter = 13;

// Player 1's keys (A, D, W, Space, S, Q) and player 2's (arrows, Enter, right Shift).
const KeyBinding Player1{30, 32, 17, 57, 31, 16};
const KeyBinding Player2{75, 77, 72, 28, 80, 54};

// What happens in frame f of a live run: keys held, a key typed.
struct FrameScript {
    std::uint8_t Held1 = 0; // player 1's controls, as ControlBits
    std::uint8_t Held2 = 0; // player 2's, on the same keyboard
    std::uint8_t Typed = 0;
};

void Hold(const KeyBinding& k, std::uint8_t bits) {
    KeyDown[k.AntiClockwise] = (bits & BitTurnLeft) != 0;
    KeyDown[k.Clockwise] = (bits & BitTurnRight) != 0;
    KeyDown[k.Forward] = (bits & BitThrust) != 0;
    KeyDown[k.Fire] = (bits & BitFire) != 0;
    KeyDown[k.Reverse] = (bits & BitReverse) != 0;
    KeyDown[k.Special] = (bits & BitSpecial) != 0;
}

// The inputs of the other players on the link, by slot and frame (1 on).
struct OtherSide {
    static std::uint8_t Bits(int slot, int frame) {
        static const std::uint8_t cycle[] = {
            BitThrust | BitFire, BitTurnLeft | BitThrust, BitFire, BitTurnRight | BitFire | BitThrust, 0,
            BitSpecial};
        return cycle[(frame / 9 + slot) % 6];
    }
    static std::uint8_t Key(int slot, int frame) {
        for (const auto& [s, f, k] : Keys)
            if (s == slot && f == frame) return k;
        return 0;
    }
    struct Typed {
        int Slot, Frame;
        std::uint8_t Key;
    };
    static std::vector<Typed> Keys;
    static int Frame; // the live frame being run
};
std::vector<OtherSide::Typed> OtherSide::Keys;
int OtherSide::Frame = 0;

void Exchange(std::uint8_t, std::uint8_t, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    const int other = 3 - BattleState.LocalSlot;
    otherBits = OtherSide::Bits(other, OtherSide::Frame);
    otherKey = OtherSide::Key(other, OtherSide::Frame);
}

void Ring(const RingSlots&, int speaker, std::uint8_t first, std::uint8_t second, std::uint8_t& f,
          std::uint8_t& s) {
    if (speaker == BattleState.LocalSlot) {
        f = first;
        s = second;
    } else {
        f = OtherSide::Bits(speaker, OtherSide::Frame);
        s = OtherSide::Key(speaker, OtherSide::Frame);
    }
}

struct Kind {
    const char* Name;
    std::function<void()> SetUp; // lays out the battle
    std::function<FrameScript(int)> Script;
    std::vector<OtherSide::Typed> OthersType;
    int Frames; // at most
};

FrameScript Flight(int f) {
    FrameScript s;
    s.Held1 = f % 40 < 25 ? BitThrust | BitFire : BitTurnLeft | BitSpecial;
    s.Held2 = f % 30 < 12 ? BitTurnRight | BitFire : BitThrust;
    return s;
}

FrameScript Typing(int f, const std::vector<std::pair<int, std::uint8_t>>& keys) {
    FrameScript s = Flight(f);
    for (const auto& [frame, key] : keys)
        if (frame == f) s.Typed = key;
    return s;
}

void Humans(std::uint8_t kind, int local, std::initializer_list<int> humans) {
    ClearBattle();
    BattleState.GameKind = kind;
    BattleState.LocalSlot = static_cast<std::uint8_t>(local);
    BattleState.EnemiesLeft = 1;
    int c = 0;
    for (int s : humans)
        PlaceShip(s, 1 + c++ % 9, s == local ? LocalPlayer : EnemyHuman, 5000 + 150 * s, 4000 + 90 * (s % 3),
                  (40 * s) % 360);
    for (int h = 1; h <= 9; ++h) {
        BattleObject& w = ObjectTable[HomeworldBase + h];
        w.Class = HomeworldTable[h].NativeClass;
        w.Hull = 100;
    }
}

const Kind Kinds[] = {
    {"one player: T, t, R, then Esc gives up the level",
     [] {
         Humans(OnePlayer, 1, {1});
         PlaceShip(2, 3, HostilePilot, 5600, 4000, 180);
         PlaceShip(3, 4, HostilePilot, 5200, 4500, 90);
         PlaceShip(4, 5, AlliedPilot, 4800, 3900, 0);
         BattleState.EnemiesLeft = 2;
     },
     [](int f) {
         return Typing(f, {{10, 'T'}, {15, 't'}, {20, 'R'}, {30, 'x'}, {60, Esc}});
     },
     {},
     400},
    {"two players on one keyboard: letters do nothing, Esc ends it for both",
     [] {
         Humans(TwoPlayersOneKeyboard, 1, {1, 2});
     },
     [](int f) {
         return Typing(f, {{10, 'r'}, {12, 'm'}, {20, 't'}, {70, Esc}});
     },
     {},
     400},
    {"serial, this machine player 2: chat both ways, R and T, the other leaves with Esc",
     [] {
         Humans(SerialCable, 2, {1, 2});
     },
     [](int f) {
         return Typing(f, {{5, 'm'}, {7, 'h'}, {9, 27}, {11, Enter}, {20, 'R'}, {25, 'T'}});
     },
     {{1, 4, 'M'},
      {1, 6, 'o'},
      {1, 8, 'k'},
      {1, 10, 8},
      {1, 12, Enter},
      {1, 30, 'r'},
      {1, 40, 't'},
      {1, 90, Esc}},
     400},
    {"modem, this machine player 1: it leaves with Esc",
     [] {
         Humans(ModemLine, 1, {1, 2});
     },
     [](int f) {
         return Typing(f, {{8, 'T'}, {14, 'm'}, {16, 'a'}, {18, Enter}, {80, Esc}});
     },
     {{2, 9, 'R'}, {2, 20, 'm'}, {2, 22, Enter}},
     400},
    {"network, this station slot 3: Esc of slots 1 and 6, an Esc typed into a chat, this "
     "player leaves and then stops watching",
     [] {
         Humans(NetworkGame, 3, {1, 3, 5, 6});
         PlaceShip(2, 7, AlliedPilot, 5200, 4300, 45);
         PlaceShip(4, 8, HostilePilot, 5900, 3800, 270);
     },
     [](int f) {
         return Typing(f, {{6, 'T'}, {12, 'R'}, {40, 'm'}, {42, 'z'}, {44, Enter}, {60, Esc}, {75, Esc}});
     },
     {{1, 20, Esc},
      {5, 20, 'm'},
      {5, 25, Esc},
      {5, 26, 'q'},
      {5, 27, Enter},
      {6, 25, Esc},
      {5, 50, 'T'},
      {6, 50, 'R'}},
     400},
};

std::string ReadAll(std::FILE* f) {
    std::string out;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

struct Flown {
    std::string Trace;
    int Frames = 0;
    std::uint64_t Hash = 0, SharedHash = 0;
    bool Left = false;
};

// The loop of RunBattle, with the script's keys put on the keyboard before each frame.
Flown Fly(const Kind* live, int frames) {
    Flown run;
    std::FILE* f = std::tmpfile();
    StartTrace(f);
    LockstepBattleStart();
    bool more = true;
    while (more && run.Frames < frames) {
        ++run.Frames;
        if (live) {
            const FrameScript s = live->Script(run.Frames);
            Hold(Player1, s.Held1);
            Hold(Player2, s.Held2);
            if (s.Typed != 0) machine::PostKeystroke(s.Typed, 0);
            machine::TakeInEvents();
            OtherSide::Frame = run.Frames;
        }
        RunBattleFrame();
        more = LockstepFrameEnd() && BattleContinues();
    }
    LockstepBattleEnd();
    StopTrace();
    run.Trace = ReadAll(f);
    run.Hash = StateHash();
    run.SharedHash = SharedStateHash();
    run.Left = BattleLink.Left;
    return run;
}

class Replay : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        StartHeadlessMachine();
        machine::TakeInEvents();
        FlushKeyboard();
        Settings.Keys[1] = Player1;
        Settings.Keys[2] = Player2;
        BattleLink = BattleLinkPort{};
        BattleLink.Exchange = Exchange;
        BattleLink.Ring = Ring;
    }
    void TearDown() override {
        StopDemo();
        BattleLink = BattleLinkPort{};
        for (auto& k : KeyDown) k = 0;
    }
};

TEST_P(Replay, PlaybackTakesInWhatTheLiveFramesDid) {
    const Kind& kind = GetParam();
    char path[] = "/tmp/drell_replay_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    OtherSide::Keys = kind.OthersType;
    kind.SetUp();
    ASSERT_TRUE(StartDemoRecording(path, error)) << error;
    const Flown live = Fly(&kind, kind.Frames);
    StopDemo();
    // The run is only a check if the battle really ended by what was typed.
    EXPECT_LT(live.Frames, kind.Frames) << "the battle was not decided";

    // From a wrong start and with no link at all: everything must come from the file.
    kind.SetUp();
    ObjectTable[1].X += 777;
    BattleLink = BattleLinkPort{};
    ASSERT_TRUE(StartDemoPlayback(path, error)) << error;
    const Flown played = Fly(nullptr, 100000);
    EXPECT_TRUE(DemoFinished());
    std::remove(path);

    EXPECT_EQ(played.Frames, live.Frames);
    EXPECT_EQ(played.Trace, live.Trace);
    EXPECT_EQ(played.SharedHash, live.SharedHash);
    if (BattleState.GameKind != NetworkGame) {
        EXPECT_EQ(played.Hash, live.Hash);
    } else {
        // Stopping watching is this station's own business, which the other stations never
        // hear of: the last key it typed (Esc) is not in the recording.
        EXPECT_TRUE(live.Left);
        EXPECT_EQ(BattleState.LastKey, 0);
    }
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    static const char* const names[] = {"OnePlayer", "TwoPlayersOneKeyboard", "Serial", "Modem", "Network"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Replay, ::testing::ValuesIn(Kinds), KindName);

} // namespace
