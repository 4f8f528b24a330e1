#include "battle/record/replay.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "battle/record/lockstep.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statecompare.h"
#include "battle/state/statehash.h"
#include "machine/files/files.h"

namespace {

enum class DemoMode { None, Recording, Playing };

DemoMode Mode = DemoMode::None;
Demo Current;
std::string RecordPath;
std::size_t PlayBattle = 0; // index of the battle being (or next to be) played
std::size_t PlayFrame = 0;  // next frame of it
bool BattleOpen = false;    // a recorded battle is in progress
// Playing a battle that holds a station's record: how many of its frames were compared with
// it, and whether a difference was found (only the first is told).
std::size_t Compared = 0;
bool Differed = false;

// After a played frame of a battle with a record: the state computed now against the state
// the station had after the same frame, field by field.
void CompareWithRecord(const DemoBattle& battle, std::size_t frame) {
    if (Differed || frame >= battle.Recorded.size()) return;
    Compared = frame + 1;
    const unsigned number = static_cast<unsigned>(battle.FirstFrame + frame);
    // The same bytes are the same state; only states apart in something are walked.
    if (SaveBattleSnapshot() == battle.Recorded[frame]) return;
    std::string recorded;
    if (!SnapshotStateDump(battle.Recorded[frame], recorded)) {
        std::fprintf(stderr, "drellvane: demo: the recorded state of frame %u is damaged\n", number);
        Differed = true;
        return;
    }
    const FieldDifference d = FirstDifference(recorded, StateDump());
    if (!d.Found) return;
    Differed = true;
    std::fprintf(stderr, "drellvane: demo: first difference at frame %u: %s recorded %s, replayed %s\n", number,
                 d.Field.c_str(), d.First.c_str(), d.Second.c_str());
}

// After a played battle with a record: what the comparison came to, when it found nothing.
void EndComparison(const DemoBattle& battle) {
    if (battle.Recorded.empty() || Differed) return;
    const unsigned first = battle.FirstFrame;
    const unsigned last = static_cast<unsigned>(battle.FirstFrame + battle.Recorded.size() - 1);
    if (Compared < battle.Recorded.size())
        std::fprintf(stderr, "drellvane: demo: the replay ended at frame %u, before the record's last frame %u\n",
                     static_cast<unsigned>(first + Compared) - 1, last);
    else
        std::fprintf(stderr, "drellvane: demo: no difference from the record in frames %u to %u\n", first, last);
}

// The frames of the battle being played, one a frame. LastKey is what this machine typed:
// the key of its own slot, when that had a say.
class DemoFrames final : public InputSource {
  public:
    bool Fill(FrameInputs& frame) override {
        if (PlayBattle >= Current.Battles.size() || PlayFrame >= Current.Battles[PlayBattle].Frames.size())
            return false;
        frame = Current.Battles[PlayBattle].Frames[PlayFrame++];
        BattleState.LastKey = 0;
        for (const SlotInput& in : frame.Inputs)
            if (in.Slot == BattleState.LocalSlot) BattleState.LastKey = in.Key;
        return true;
    }
};

} // namespace

bool WriteDemoFile(const std::string& path, const Demo& demo, std::string& error) {
    const std::vector<std::uint8_t> bytes = EncodeDemo(demo);
    // A temporary file renamed over the old one: a crash never leaves half a demo.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error = "cannot write the demo file " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot write the demo file " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool ReadDemoFile(const std::string& path, Demo& demo, std::string& error) {
    std::string text, why;
    if (!machine::ReadOutsideFile(path, machine::ScriptFileLimit, text, why)) {
        error = "cannot read the demo file " + path + ": " + why;
        return false;
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (!DecodeDemo(bytes, demo, error)) {
        error = path + ": " + error;
        return false;
    }
    for (std::size_t b = 0; b < demo.Battles.size(); ++b) {
        // Check every start now, so a bad file is refused before any battle is played.
        const std::vector<std::uint8_t> saved = SaveBattleSnapshot();
        std::string why;
        const bool ok = LoadBattleSnapshot(demo.Battles[b].Snapshot, why);
        std::string ignored;
        LoadBattleSnapshot(saved, ignored);
        if (!ok) {
            error = path + ": battle " + std::to_string(b + 1) + ": " + why;
            demo.Battles.clear();
            return false;
        }
    }
    return true;
}

bool StartDemoRecording(const std::string& path, std::string& error) {
    StopDemo();
    Current = Demo{};
    if (!WriteDemoFile(path, Current, error)) return false; // fail now, not after a battle
    RecordPath = path;
    Mode = DemoMode::Recording;
    return true;
}

bool StartDemoPlayback(const std::string& path, std::string& error) {
    Demo demo;
    if (!ReadDemoFile(path, demo, error)) return false;
    StartDemoPlayback(demo);
    return true;
}

void StartDemoPlayback(const Demo& demo) {
    StopDemo();
    Current = demo;
    PlayBattle = 0;
    PlayFrame = 0;
    Mode = DemoMode::Playing;
}

// A battle cut off while it is recorded is closed as if it had ended, and kept.
void StopDemo() {
    if (Mode == DemoMode::Recording && BattleOpen) LockstepBattleEnd();
    Mode = DemoMode::None;
    BattleOpen = false;
}

bool DemoRecording() {
    return Mode == DemoMode::Recording;
}
bool DemoPlaying() {
    return Mode == DemoMode::Playing;
}
bool DemoFinished() {
    return Mode == DemoMode::Playing && PlayBattle >= Current.Battles.size();
}
const Demo& RecordedDemo() {
    return Current;
}

void DemoBattleStart() {
    if (Mode == DemoMode::Recording) {
        Current.Battles.push_back(DemoBattle{SaveBattleSnapshot(), {}});
        BattleOpen = true;
    } else if (Mode == DemoMode::Playing && PlayBattle < Current.Battles.size()) {
        std::string error;
        // Checked when the demo was read; a snapshot made in memory is ours.
        LoadBattleSnapshot(Current.Battles[PlayBattle].Snapshot, error);
        PlayFrame = 0;
        Compared = 0;
        Differed = false;
        const DemoBattle& b = Current.Battles[PlayBattle];
        if (!b.Recorded.empty())
            std::fprintf(stderr, "drellvane: demo: battle %zu replays frames %u to %u of a network battle\n",
                         PlayBattle + 1, static_cast<unsigned>(b.FirstFrame),
                         static_cast<unsigned>(b.FirstFrame + b.Frames.size() - 1));
    }
}

InputSource& DemoInputSource() {
    static DemoFrames frames;
    return frames;
}

void DemoKeepFrame(const FrameInputs& frame) {
    if (Mode == DemoMode::Recording && BattleOpen) Current.Battles.back().Frames.push_back(frame);
}

bool DemoFrameEnd() {
    if (Mode != DemoMode::Playing) return true;
    if (PlayBattle >= Current.Battles.size()) return false;
    const DemoBattle& battle = Current.Battles[PlayBattle];
    if (PlayFrame > 0) CompareWithRecord(battle, PlayFrame - 1);
    return PlayFrame < battle.Frames.size();
}

void DemoBattleEnd() {
    if (Mode == DemoMode::Recording && BattleOpen) {
        BattleOpen = false;
        std::string error;
        if (!WriteDemoFile(RecordPath, Current, error)) std::fprintf(stderr, "%s\n", error.c_str());
    } else if (Mode == DemoMode::Playing && PlayBattle < Current.Battles.size()) {
        EndComparison(Current.Battles[PlayBattle]);
        ++PlayBattle;
        PlayFrame = 0;
    }
}
