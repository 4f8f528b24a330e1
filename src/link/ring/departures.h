// A network battle goes on without a station that falls silent (killed, its window closed,
// its cable pulled). The ring cannot: every broadcast waits for every member. So while a ring
// wait lasts, the stations tell each other by notes how they stand (which frame they gather,
// the inputs of the one before), and once a member has said nothing for a while the lowest
// member still heard decides for all: from frame D on the silent ones are out, as if their
// players had pressed Esc at D, and a station still gathering frame D - 1 (the silent one
// took the rest of it along) gets that frame's inputs with the decision. Every station then
// gathers frame D again in a new round of the game, whose number keeps the old round's
// stragglers out, and the decider frees the new ring once every member is in the round.
// A station that hears none of the other members any more gives nobody up: it is the one cut
// off, or the network is, and --link-timeout ends its battle as before.
#pragma once

#include <cstdint>

#include "link/linkevents.h"
#include "link/ring/netring.h"
#include "link/ring/ringnotes.h"

// A member that has said nothing for this long (or half the link time-out, when that is
// shorter) is given up.
constexpr std::uint64_t DepartureSilenceMicros = 2000000;

// At the start of a battle: the game's number (of its first round), this station's slot and
// how many stations the roster has.
void DeparturesStart(std::uint32_t game, int localSlot, int players);
void DeparturesStop();
bool DeparturesActive();

// The battle gathers the inputs of frame `frame` (counted from 1) among `members`; the notes
// that came meanwhile are read.
void DeparturesGathering(std::uint32_t frame, const RingMembers& members);
// ... and has applied them.
void DeparturesGathered(std::uint32_t frame, const NoteRecord& record);

// Every arrival from a station of the roster is a sign of its life; one of a later round of
// the game than this station's says the others went on without it.
void DeparturesHeard(const std::uint8_t node[6], std::uint32_t game);
// Whether an arrival of game number `game` belongs to the round being played.
bool DeparturesRoundAdmits(std::uint32_t game);

// A turn of a ring wait whose station has heard nothing for `quietMicros`: notes read, this
// station's standing told, a silent member decided on. Done while the wait goes on;
// Rearranged when a decision came (the frame is gathered again); Lost when the others gave
// this station up, or the decision cannot be followed from where it stands.
LinkOutcome DeparturesTend(std::uint64_t quietMicros);
// How long a wait may sleep between turns while the departures are watched.
constexpr std::uint64_t DepartureTurnMicros = 40000;

// What the decisions say of frame `frame`: the slots (bit s - 1) that leave at it; and its
// inputs when a decision brought them (true).
std::uint16_t DeparturesLeavingAt(std::uint32_t frame);
bool DeparturesSettled(std::uint32_t frame, NoteRecord& record);
// Every station given up since the battle began (bit s - 1: slot s).
std::uint16_t DeparturesGone();

// The notes of other kinds (the state hashes) go to this watcher, with the sender's slot. It
// returns true when the battle is to stop: a ring wait then ends at once (Lost).
using RingNoteWatcher = bool (*)(int slot, const RingNote& note);
void WatchRingNotes(RingNoteWatcher watcher);
// Sends a note to every station of the game.
void SendRingNote(const RingNote& note);
// Reads the notes that came (also done in every wait's turn and at every frame's start).
void ReadRingNotes();
