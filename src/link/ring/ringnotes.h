// The notes the stations of a network battle send each other beside the ring (the stand-in's
// own, see machine/ipx): how a station stands while the ring waits, the others' decision on a
// station that fell silent, and the battle's state hash now and then. Pure bytes in and out,
// for the fuzzer and the tests.
//
//   status   'S' round, frame (4), record count (0xFF: none), count x (slot, bits, key)
//   decision 'D' round, opener, gone (2, bit s-1: slot s), frame (4), record count (0xFF: none), ...
//   hash     'H' frame (4), hash (8)
//   apart    'O' frame (4)
//   left     'J' slot: the join ends, player `slot` having left it
// Numbers high byte first. A record's slot byte has bit 7 set for a slot that left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One slot's inputs of one frame, as a note carries them.
struct NoteInput {
    std::uint8_t Slot = 0; // 1..16
    std::uint8_t Bits = 0;
    std::uint8_t Key = 0;
    bool Left = false; // its station was given up at this frame
    bool operator==(const NoteInput&) const = default;
};

// A frame's inputs, where a note has them.
struct NoteRecord {
    bool Known = false;
    std::vector<NoteInput> Inputs;
    bool operator==(const NoteRecord&) const = default;
};

enum class RingNoteKind : std::uint8_t { Status = 'S', Decision = 'D', Hash = 'H', Apart = 'O', JoinLeft = 'J' };

struct RingNote {
    RingNoteKind Kind = RingNoteKind::Status;
    std::uint8_t Round = 0;     // status: the sender's round; decision: the round it starts
    std::uint32_t Frame = 0;    // status: the frame being gathered; decision: the first frame
                                // without the stations gone; hash, apart: the frame
    std::uint16_t Gone = 0;     // decision: every station given up so far
    std::uint8_t Opener = 0;    // decision: the slot that frees the new round's ring; left:
                                // the player who left the join
    NoteRecord Record;          // status: the last frame's inputs; decision: those of the
                                // frame before Frame, for whoever is still gathering it
    std::uint64_t Hash = 0;     // hash
    bool operator==(const RingNote&) const = default;
};

constexpr std::size_t RingNoteMost = 11 + 16 * 3;

// The note's bytes (at most RingNoteMost).
std::vector<std::uint8_t> EncodeRingNote(const RingNote& note);
// False for anything that is not a whole note of a known kind with slots 1..16, at most 16
// inputs in a record, each slot once.
bool DecodeRingNote(const std::uint8_t* data, std::size_t size, RingNote& note);
