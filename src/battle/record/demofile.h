// The demo file: the start of each battle and every frame's inputs, as bytes. Reading and
// writing the bytes is all this does; recording, playing and files are the replay's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/io/frameinputs.h"

struct DemoBattle {
    std::vector<std::uint8_t> Snapshot; // after set-up, before the first frame
    std::vector<FrameInputs> Frames;
    // A battle written down by a station out of step: it starts at frame FirstFrame of the
    // battle (its Snapshot is the state after the frame before), and holds the state the
    // station had after each of its frames, one a frame, for the playback to compare.
    std::uint32_t FirstFrame = 0;
    std::vector<std::vector<std::uint8_t>> Recorded = {};
};

// A demo file: "DRELDEMO", a 16-bit version, then the battles one after another, each
// closed by a checksum of its bytes, then 'E'. Little-endian throughout. A frame is its
// count of inputs, then slot, ControlBits and KeyCode of each; the slot's bit 7 is set for a
// slot whose station the others gave up (SlotInput::Gone). From version 2 a battle may be
// followed by its record: 'C', the first frame's number (4), the count of states (4, one a
// frame), each state's length (4) and bytes, and a checksum of the record's bytes. A demo
// without records is written as version 1, as it always was.
struct Demo {
    std::vector<DemoBattle> Battles;
};

constexpr std::uint16_t DemoVersion = 1;
constexpr std::uint16_t DemoVersionRecorded = 2;

std::vector<std::uint8_t> EncodeDemo(const Demo& demo);
// False (with a clear message) for a file of another kind, another version, or damaged.
bool DecodeDemo(const std::vector<std::uint8_t>& bytes, Demo& demo, std::string& error);
