/*
 * Notices when the stations' battles no longer agree, stops them and saves a replay of the frames
 * around the split. The link hands over each frame's inputs, the frame's end adds them to a window
 * with a snapshot, and at checkpoints a hash of the state goes to the other stations. Notes coming
 * back are compared in the book, and the first difference sets BattleLink.OutOfStepAt. All of this
 * shares W, which is reset on plugging and unplugging, so the replay has to be written before the
 * watch is unplugged.
 */
#include "frontend/netgame/outofstep.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "battle/io/input.h"
#include "battle/net/checkpoints.h"
#include "battle/net/prediction.h"
#include "battle/record/replay.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "link/ring/departures.h"

namespace {

// Checkpoints repeated in each hash note round: one lost note hides nothing.
constexpr std::size_t HashesRepeated = 3;
// Apart notes sent each time: a station that missed the hashes still stops with the others.
constexpr int ApartRepeats = 3;

struct Watch {
    bool Plugged = false;
    int Players = 0;
    CheckpointBook Book;
    CheckpointWindow Window;
    std::uint32_t Frame = 0; // the frame last gathered
    FrameInputs Inputs;
    bool Whole = false; // its gathering was not cut short
    std::uint32_t PerturbFrame = 0;
    OutOfStepTransport Transport;
};
Watch W;

// Slots count from 1: slot 1 gives bit 0 and slot 16 the top bit. Slot 0 must not be passed, as
// the shift would be negative.
std::uint16_t Bit(int slot) {
    return static_cast<std::uint16_t>(1u << (slot - 1));
}

void SendApart(std::uint32_t frame) {
    RingNote n;
    n.Kind = RingNoteKind::Apart;
    n.Frame = frame;
    for (int k = 0; k < ApartRepeats; ++k) W.Transport.Send(n);
}

// Keeps the earliest frame reported. A report for the same or a later frame returns at once, which
// also keeps stations from answering each other's Apart notes without end; an earlier one replaces
// the frame and is sent on. Slot 0 means this station found the difference itself, at its own
// checkpoint.
void Stop(std::uint32_t frame, int slot, bool told) {
    if (BattleLink.OutOfStepAt != 0 && BattleLink.OutOfStepAt <= frame) return;
    BattleLink.OutOfStepAt = frame;
    std::fprintf(stderr, "drellvane: network: out of step at frame %u (%s player %d)\n",
                 static_cast<unsigned>(frame), told ? "told by" : "state differs from", slot);
    SendApart(frame);
}

bool NoteCame(int slot, const RingNote& note) {
    switch (note.Kind) {
    case RingNoteKind::Hash:
        if (const std::uint32_t apart = W.Book.Heard(slot, note.Frame, note.Hash); apart != 0)
            Stop(apart, slot, false);
        break;
    case RingNoteKind::Apart:
        if (IsCheckpoint(note.Frame)) Stop(note.Frame, slot, true);
        break;
    default: break;
    }
    // True once a stop frame is set, whether by this note or an earlier one.
    return BattleLink.OutOfStepAt != 0;
}

std::uint32_t PerturbFrameFromEnvironment() {
    const char* v = std::getenv("DRELLVANE_PERTURB_FRAME");
    if (v == nullptr || *v == '\0') return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    // The whole text must be a number: 120 gives frame 120, while 12x gives 0, which leaves the
    // hook off.
    return *end == '\0' && n <= 0xFFFFFFFFul ? static_cast<std::uint32_t>(n) : 0;
}

void BattleStarts() {
    // The stations whose hashes are expected: with 3 players and this one in slot 2, bits 0 and 2
    // are set, a mask of 5.
    std::uint16_t others = 0;
    for (int s = 1; s <= W.Players && s <= ShipSlots; ++s)
        if (s != BattleState.LocalSlot) others |= Bit(s);
    W.Book.Start(others);
    W.Window.Start(SaveBattleSnapshot());
    W.Frame = 0;
    W.Whole = false;
    W.PerturbFrame = PerturbFrameFromEnvironment();
}

void SendHashes() {
    for (const auto& [frame, hash] : W.Book.Latest(HashesRepeated)) {
        RingNote n;
        n.Kind = RingNoteKind::Hash;
        n.Frame = frame;
        n.Hash = hash;
        W.Transport.Send(n);
    }
}

void FrameEnds() {
    if (!W.Whole) return;
    // Each gathering is used once, so a frame end without a new one adds nothing to the window or
    // the book.
    W.Whole = false;
    const std::uint32_t frame = W.Frame;
    const int local = BattleState.LocalSlot;
    if (frame == W.PerturbFrame && local >= 1 && local <= ShipSlots) {
        // Moved before the snapshot and the hash are taken, so this station's state really differs
        // from the others at the next comparison.
        ObjectTable[local].X += 1.0;
        PredictedStateTouched();
        std::fprintf(stderr, "drellvane: test hook: Object[%d].X moved at frame %u\n", local,
                     static_cast<unsigned>(frame));
    }
    W.Window.Frame(frame, W.Inputs, SaveBattleSnapshot());
    std::uint32_t apart = 0;
    if (IsCheckpoint(frame)) {
        apart = W.Book.Own(frame, SharedStateHash());
        SendHashes();
    }
    // Stations that have left send no more hashes, so they are taken out of the book before Agreed
    // is asked below.
    W.Book.Drop(W.Transport.Gone());
    if (apart != 0) Stop(apart, 0, false);
    if (BattleLink.OutOfStepAt != 0) return; // the window is what the replay needs
    // From the last agreed checkpoint, and never more than the checkpoints kept.
    const std::uint32_t kept = CheckpointEvery * static_cast<std::uint32_t>(CheckpointsKept);
    // Rounded down to a checkpoint: if checkpoints came every 10 frames and 4 were kept, frame 57
    // would give 17, then 10. The test on `frame` keeps the unsigned subtraction from wrapping
    // early in the battle. Taking the later of this and Agreed bounds the window even when a
    // station's hashes stop coming.
    const std::uint32_t oldest = frame > kept ? (frame - kept) / CheckpointEvery * CheckpointEvery : 0;
    W.Window.From(std::max(W.Book.Agreed(), oldest));
}

} // namespace

void PlugOutOfStepWatch(int players, const OutOfStepTransport& transport) {
    W = Watch{};
    W.Plugged = true;
    W.Players = players;
    W.Transport = transport;
    BattleLink.LiveBattleStarts = BattleStarts;
    BattleLink.LiveFrameEnds = FrameEnds;
    W.Transport.Watch(NoteCame);
}

void UnplugOutOfStepWatch() {
    // The transport is told first, because clearing W also clears the transport.
    W.Transport.Watch(nullptr);
    W = Watch{};
}

void OutOfStepGathered(std::uint32_t frame, const FrameInputs& inputs) {
    W.Frame = frame;
    W.Inputs = inputs;
    // Inputs gathered after the stop (or a lost ring) are no battle's.
    W.Whole = BattleLink.OutOfStepAt == 0 && !BattleLink.Lost;
}

std::string OutOfStepFileName(std::uint32_t frame) {
    return "outofstep-" + std::to_string(frame) + ".dem";
}

// Returns an empty text when the battle stayed in step or no watch is plugged in. Otherwise the
// announcement is returned even if no frames were kept or the file could not be written; those
// failures go to standard error.
std::string OutOfStepBattleEnds() {
    const std::uint32_t at = BattleLink.OutOfStepAt;
    if (!W.Plugged || at == 0) return "";
    SendApart(at);
    Demo demo;
    demo.Battles.push_back(W.Window.Replay(at));
    const std::string text = "OUT OF STEP AT FRAME " + std::to_string(at);
    if (demo.Battles.back().Frames.empty()) {
        std::fprintf(stderr, "drellvane: out of step at frame %u: no frames kept to replay\n",
                     static_cast<unsigned>(at));
        return text;
    }
    const std::string name = OutOfStepFileName(at);
    std::string error;
    if (!WriteDemoFile(name, demo, error)) {
        std::fprintf(stderr, "drellvane: %s\n", error.c_str());
        return text;
    }
    std::error_code ec;
    // The error code form does not throw for a path that cannot be resolved; the message then
    // falls back to the bare file name.
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    std::fprintf(stderr, "drellvane: out of step at frame %u: replay from frame %u in %s\n",
                 static_cast<unsigned>(at), static_cast<unsigned>(demo.Battles.back().FirstFrame),
                 ec ? name.c_str() : full.string().c_str());
    return text;
}
