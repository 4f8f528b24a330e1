// The demo file: the start of each battle and every frame's inputs, as bytes. Reading and
// writing the bytes is all this does; recording, playing and files are the replay's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/frameinputs.h"

struct DemoBattle {
    std::vector<std::uint8_t> Snapshot; // after set-up, before the first frame
    std::vector<FrameInputs> Frames;
};

// A demo file: "DRELDEMO", a 16-bit version, then the battles one after another, each
// closed by a checksum of its bytes, then 'E'. Little-endian throughout. A frame is its
// count of inputs, then slot, ControlBits and KeyCode of each; the slot's bit 7 is set for a
// slot whose station the others gave up (SlotInput::Gone).
struct Demo {
    std::vector<DemoBattle> Battles;
};

constexpr std::uint16_t DemoVersion = 1;

std::vector<std::uint8_t> EncodeDemo(const Demo& demo);
// False (with a clear message) for a file of another kind, another version, or damaged.
bool DecodeDemo(const std::vector<std::uint8_t>& bytes, Demo& demo, std::string& error);
