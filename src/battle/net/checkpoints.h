// Checkpoints of a network battle: every CheckpointEvery frames each station tells the others
// the shared hash of its state after that frame, and compares theirs with its own. The book
// says which checkpoint every station agreed on last and where the first difference is; the
// window keeps what a replay from that checkpoint needs (its state, then every frame's inputs
// and the state after it), so a station that finds itself out of step can write it down.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "battle/io/frameinputs.h"
#include "battle/record/demofile.h"

// About a second of battle at 70 frames a second.
constexpr std::uint32_t CheckpointEvery = 70;
// A station that has said nothing of this many of this station's latest checkpoints (a
// watcher that stopped watching) has no say until it speaks again.
constexpr std::uint32_t CheckpointsSilent = 3;
// Checkpoints kept unsettled at most: a station whose hashes never come does not make the
// window grow without end (the replay then starts from the oldest one kept).
constexpr std::size_t CheckpointsKept = 8;

inline bool IsCheckpoint(std::uint32_t frame) {
    return frame != 0 && frame % CheckpointEvery == 0;
}

class CheckpointBook {
  public:
    // The stations (bit s - 1: slot s) that must agree, this station left out.
    void Start(std::uint16_t others);
    // Stations given up leave the comparison.
    void Drop(std::uint16_t gone);
    // This station's hash after checkpoint `frame`; the others' after it. Either returns the
    // checkpoint of a difference found now, or 0. A hash for a checkpoint this station has not
    // reached is kept until it has; one for a checkpoint already settled, or not a checkpoint
    // at all, is ignored.
    std::uint32_t Own(std::uint32_t frame, std::uint64_t hash);
    std::uint32_t Heard(int slot, std::uint32_t frame, std::uint64_t hash);
    // The latest checkpoint on which every station agreed (0: the battle's start).
    std::uint32_t Agreed() const { return AgreedFrame; }
    // This station's latest `n` checkpoints, newest first, for the notes.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> Latest(std::size_t n) const;

  private:
    struct Point {
        std::uint32_t Frame = 0;
        bool HaveOwn = false;
        std::uint64_t Own = 0;
        std::uint16_t Heard = 0;
        std::uint64_t Hash[17] = {};
    };
    Point* Find(std::uint32_t frame);
    std::uint32_t Check(Point& p);
    void Settle();
    std::uint16_t Speaking() const;
    std::uint16_t Others = 0;
    std::uint32_t LastHeard[17] = {}; // each station's latest checkpoint heard
    std::uint32_t AgreedFrame = 0;
    std::uint32_t OwnFrame = 0; // the latest own checkpoint
    std::deque<Point> Points;   // unsettled checkpoints, oldest first
    // This station's latest hashes, settled or not (the others may still miss them).
    std::deque<std::pair<std::uint32_t, std::uint64_t>> OwnHashes;
};

// What a replay from the last agreed checkpoint needs.
class CheckpointWindow {
  public:
    // The state before the battle's first frame.
    void Start(std::vector<std::uint8_t> state);
    // Frame `frame` ran with `inputs` and left `state`.
    void Frame(std::uint32_t frame, const FrameInputs& inputs, std::vector<std::uint8_t> state);
    // Nothing before checkpoint `frame` is needed any more.
    void From(std::uint32_t frame);
    std::uint32_t First() const { return Kept.empty() ? 0 : Kept.front().Frame; }
    std::uint32_t Last() const { return Kept.empty() ? 0 : Kept.back().Frame; }
    // The battle from the window's first frame to `upTo` (or its last, when sooner): its state
    // as start, every later frame's inputs, and the state after each as the record.
    DemoBattle Replay(std::uint32_t upTo) const;

  private:
    struct Kept_ {
        std::uint32_t Frame = 0;
        FrameInputs Inputs;
        std::vector<std::uint8_t> State;
    };
    std::deque<Kept_> Kept;
};
