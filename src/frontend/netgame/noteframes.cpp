/*
 * Copies a frame's inputs, slot by slot and in the same order, between the battle's record and the
 * links' record, and traces departures.
 */
#include "frontend/netgame/noteframes.h"

#include <cstdio>

#include "battle/state/state.h"
#include "machine/options.h"

NoteRecord NoteFromFrame(const FrameInputs& frame) {
    NoteRecord r;
    r.Known = true;
    for (const SlotInput& in : frame.Inputs) r.Inputs.push_back({in.Slot, in.Bits, in.Key, in.Gone});
    return r;
}

FrameInputs FrameFromNote(const NoteRecord& record) {
    FrameInputs f;
    for (const NoteInput& in : record.Inputs) f.Inputs.push_back({in.Slot, in.Bits, in.Key, in.Left});
    return f;
}

void TraceStationsLeaving(std::uint16_t slots, std::uint32_t frame) {
    if (slots == 0 || machine::Options.Trace.empty()) return;
    // Slot 1 is the lowest bit, so a mask of 5 names players 1 and 3.
    for (int s = 1; s <= ShipSlots; ++s)
        if (slots >> (s - 1) & 1)
            std::fprintf(stderr, "drellvane: network: player %d left the game at frame %u\n", s,
                         static_cast<unsigned>(frame));
}
