// A predicted battle against a stand-in link whose inputs become known some frames late: it
// must write the same trace, record the same frames and end in the same state as the battle
// run straight with the known inputs, however late they come (up to the frames the present
// may run ahead), correcting its frames along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/net/prediction.h"
#include "battle/record/lockstep.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle/view/display.h"
#include "melee_fixture.h"

namespace {

// The stand-in link: slot 1's inputs are the melee script's, known `Lag(tick)` live frames
// after they were given (never less than before), predicted as the last known until then.
struct StandIn {
    int (*Lag)(std::uint32_t tick) = nullptr;
    std::uint32_t Tick = 0;
    std::uint32_t Known = 0;
    std::vector<std::uint32_t> ConfirmedOrder;
    std::uint32_t Waits = 0;
};
StandIn Link;

FrameInputs Known(std::uint32_t f) {
    return FrameInputs{{SlotInput{1, MeleeScriptBits(static_cast<int>(f)), 0}}};
}

std::uint32_t Confirmed() {
    return Link.Known;
}
void InputsOf(std::uint32_t f, FrameInputs& inputs) {
    if (f <= Link.Known) {
        inputs = Known(f);
        return;
    }
    inputs = FrameInputs{{SlotInput{1, Link.Known == 0 ? std::uint8_t{0} : MeleeScriptBits(static_cast<int>(Link.Known)), 0}}};
}
std::uint32_t Goal() {
    return Link.Tick;
}
void ConfirmedFrame(std::uint32_t f, const FrameInputs& inputs) {
    Link.ConfirmedOrder.push_back(f);
    EXPECT_EQ(inputs.Inputs, Known(f).Inputs) << "frame " << f;
}
bool AwaitRoom(std::uint32_t f) {
    // Waiting makes the inputs known: the lag shrinks while the present stands.
    while (Link.Known + PredictedMost < f) {
        ++Link.Known;
        ++Link.Waits;
    }
    return true;
}
const FramePrediction Port{Confirmed, InputsOf, Goal, ConfirmedFrame, AwaitRoom};

class PredictedSource final : public InputSource {
  public:
    bool Fill(FrameInputs& frame) override {
        ++Link.Tick;
        const int lag = Link.Lag(Link.Tick);
        if (Link.Tick > static_cast<std::uint32_t>(lag))
            Link.Known = std::max(Link.Known, Link.Tick - static_cast<std::uint32_t>(lag));
        InputsOf(PredictedPresent(), frame);
        BattleState.LastKey = 0;
        return true;
    }
};
PredictedSource Predicted;

class StraightSource final : public InputSource {
  public:
    std::uint32_t Frame = 0;
    bool Fill(FrameInputs& frame) override {
        frame = Known(++Frame);
        BattleState.LastKey = 0;
        return true;
    }
};
StraightSource Straight;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Played {
    std::string Trace;
    std::uint64_t Hash = 0;
    std::vector<FrameInputs> Recorded;
    std::uint32_t Frames = 0; // the frames that count
    PredictionCount Count;
};

// `live` frames of the melee through the battle loop's hooks, predicted or straight (then
// `frames` of them), traced and recorded.
Played Play(bool predicted, std::uint32_t frames) {
    SetUpMelee();
    BattleSceneryMoves = true;
    const std::string trace = "prediction_test_" + std::to_string(getpid()) + ".trace";
    const std::string demo = "prediction_test_" + std::to_string(getpid()) + ".dem";
    std::string error;
    EXPECT_TRUE(StartTraceFile(trace, error)) << error;
    EXPECT_TRUE(StartDemoRecording(demo, error)) << error;
    BattleLink = BattleLinkPort{};
    Link.Tick = 0;
    Link.Known = 0;
    Link.ConfirmedOrder.clear();
    Link.Waits = 0;
    Straight.Frame = 0;
    BattleLink.Source = predicted ? static_cast<InputSource*>(&Predicted) : &Straight;
    if (predicted) BattleLink.Predict = &Port;
    LockstepBattleStart();
    for (std::uint32_t f = 1; f <= frames; ++f) {
        if (!PredictionFrameStarts()) break;
        RunBattleFrame();
        if (!LockstepFrameEnd() || !BattleContinues()) break;
    }
    Played r;
    r.Count = PredictionCounts();
    LockstepBattleEnd();
    r.Hash = SharedStateHash();
    r.Recorded = RecordedDemo().Battles.back().Frames;
    r.Frames = static_cast<std::uint32_t>(r.Recorded.size());
    StopDemo();
    StopTrace();
    r.Trace = ReadAll(trace);
    std::remove(trace.c_str());
    std::remove(demo.c_str());
    BattleLink = BattleLinkPort{};
    BattleSceneryMoves = false;
    return r;
}

int NoLag(std::uint32_t) {
    return 0;
}
int ThreeLate(std::uint32_t) {
    return 3;
}
int AsLateAsRoomAllows(std::uint32_t) {
    return static_cast<int>(PredictedMost);
}
int Wandering(std::uint32_t tick) {
    return static_cast<int>((tick / 7) % 13); // 0..12: past the room now and then
}

TEST(Prediction, CountsOnlyConfirmedFramesAndComesOutAsTheStraightBattle) {
    struct Case {
        const char* Name;
        int (*Lag)(std::uint32_t);
        bool Corrects; // the script's keys change while unknown
    };
    for (const Case c : {Case{"no lag", NoLag, false}, Case{"three frames late", ThreeLate, true},
                         Case{"ten frames late", AsLateAsRoomAllows, true}, Case{"wandering", Wandering, true}}) {
        SCOPED_TRACE(c.Name);
        Link.Lag = c.Lag;
        const Played predicted = Play(true, 700);
        ASSERT_GT(predicted.Frames, 600u);
        // Every confirmed frame's end once, in order.
        ASSERT_EQ(Link.ConfirmedOrder.size(), predicted.Frames);
        for (std::size_t k = 0; k < Link.ConfirmedOrder.size(); ++k) ASSERT_EQ(Link.ConfirmedOrder[k], k + 1);
        if (c.Corrects) {
            EXPECT_GT(predicted.Count.Corrected, 0u);
            EXPECT_GT(predicted.Count.Resimulated, predicted.Count.Corrected);
        } else {
            EXPECT_EQ(predicted.Count.Corrected, 0u);
        }
        if (c.Lag == Wandering) {
            EXPECT_GT(Link.Waits, 0u); // the room ran out and it waited
        }

        const Played straight = Play(false, predicted.Frames);
        ASSERT_EQ(straight.Frames, predicted.Frames);
        EXPECT_EQ(predicted.Hash, straight.Hash);
        EXPECT_TRUE(predicted.Trace == straight.Trace) << "the traces differ";
        for (std::uint32_t f = 0; f < straight.Frames; ++f)
            ASSERT_EQ(predicted.Recorded[f].Inputs, straight.Recorded[f].Inputs) << "recorded frame " << f + 1;
    }
}

} // namespace
