// Between the battle's input record and the links' own record of a frame (the ring's notes,
// the hub's sets, which the link folder keeps without knowing the battle), and the line that
// names the stations leaving at a frame.
#pragma once

#include <cstdint>

#include "battle/io/frameinputs.h"
#include "link/ring/ringnotes.h"

NoteRecord NoteFromFrame(const FrameInputs& frame);
FrameInputs FrameFromNote(const NoteRecord& record);

// With --trace, "player S left the game at frame F" on standard error for each slot S of
// `slots` (bit S - 1), so that the tests can compare the stations.
void TraceStationsLeaving(std::uint16_t slots, std::uint32_t frame);
