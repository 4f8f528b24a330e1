// Out-of-step watch of a network battle. Every checkpoint each station sends the others the
// shared hash of its state and compares theirs with its own; a difference stops the battle on
// every station ("OUT OF STEP AT FRAME F") instead of letting it play on apart, and each
// station writes a demo that replays the battle from the last checkpoint they all agreed on,
// with the state it had after every frame, so the playback names the first field that
// differs.
//
// For tests, DRELLVANE_PERTURB_FRAME=N moves this station's own ship by one pixel after frame
// N of a live network battle (never in a played demo): this station alone is then out of step.
#pragma once

#include <cstdint>
#include <string>

#include "battle/io/frameinputs.h"
#include "link/ring/departures.h"
#include "link/ring/ringnotes.h"

// How the watch's notes travel: by default beside the ring (link/departures), over the
// internet through the hub.
struct OutOfStepTransport {
    void (*Send)(const RingNote& note) = SendRingNote;       // to every other station
    void (*Watch)(RingNoteWatcher watcher) = WatchRingNotes; // the others' notes, with their slots
    std::uint16_t (*Gone)() = DeparturesGone;                // the stations given up so far (bit s - 1)
};

// Plugs the watch into the battle's link (after the ring) for a battle of `players` stations.
void PlugOutOfStepWatch(int players, const OutOfStepTransport& transport = {});
void UnplugOutOfStepWatch();
// The inputs of frame `frame`, once gathered.
void OutOfStepGathered(std::uint32_t frame, const FrameInputs& inputs);
// After the battle: when it was stopped out of step, writes the replay file (its path on
// standard error), tells the others once more and gives the announcement; otherwise "".
std::string OutOfStepBattleEnds();
// The replay file of an out-of-step checkpoint, in the data folder.
std::string OutOfStepFileName(std::uint32_t frame);
