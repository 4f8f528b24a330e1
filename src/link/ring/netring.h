// The ring of a network game: the stations whose players are in it pass each other the
// token, so that every value a speaker puts on the ring reaches every station in one order.
#pragma once

#include <cstdint>

#include "link/linkevents.h"
#include "link/net/netdriver.h"
#include "machine/runtime/array1.h"

// The free ring, (17, 17, 17): sent at the end of every broadcast, it starts the next one.
constexpr std::uint8_t RingFree = 17;

// Slots 1..16 that are in the ring (index 0 unused).
using RingMembers = Array1<bool, 16>;

// The first member after slot q, counting 16 round to 1; q itself when it is the only one;
// 0 when there is none.
int RingSuccessor(const RingMembers& members, int q);

// The member before slot q, counting 1 back to 16; 0 when there is none.
int RingPredecessor(const RingMembers& members, int q);

// A game's ring starts: every station calls it before the first broadcast of a game (before
// player 1 frees the ring), so that all of them count the broadcasts from there.
void RingStart();
// The same, and player 1 (`me` 1) frees the ring for the first broadcast.
void RingOpen(int me);
// A battle's ring starts again in a new round (a station left): counted from here, its first
// broadcast waiting for the free ring of `opener`, who sends it when every station is ready.
void RingReopen(int opener);

// One broadcast with speaker `speaker`: afterwards every station holds the speaker's two
// values in `first` and `second`. `me` is this station's slot. A station that is not a member
// (its player left, or its ship is gone) only listens: it sends nothing and nobody waits for
// it, but it still learns the values, so it goes on computing the same battle; it needs the
// standing roster to tell the speaker's packets. A member takes its token only from the
// member before it once the roster stands.
// `escapeGivesUp`: Esc typed during the wait ends it (the join; a battle reads its keys
// itself). Done, Left (that Esc) or Lost (the ring fell silent for the link time-out).
LinkOutcome RingBroadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                          std::uint8_t& second, bool escapeGivesUp = false);

// What a ring that fell silent in a battle tells its listener.
LinkEvent RingSilentEvent();
