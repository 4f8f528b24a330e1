// Choosing the nearest of a set of objects, as every retargeting of the battle does it: take
// the last candidate first, then walk the candidates again and take each one that is strictly
// nearer than the one held. The nearest wins and ties go to the lowest index, except that a
// last candidate tying for nearest keeps its place. Every station of a linked game runs this
// same walk, so they all pick the same object.
#pragma once

#include <cstdint>

#include "battle/state/state.h"

// Objects 1..25 that may be chosen; false everywhere else.
using CandidateSet = Array1<bool, Objects>;

// The nearest candidate as seen from object `from` (by SquaredDistance[from][..]); 0 when
// the set is empty.
std::uint8_t NearestCandidate(int from, const CandidateSet& candidates);

// The same walk over objects first..last that pass `candidate(from, j)`.
template <typename Pred> std::uint8_t NearestWhere(int from, int first, int last, Pred candidate) {
    CandidateSet set;
    for (int j = first; j <= last; ++j) set[j] = candidate(from, j);
    return NearestCandidate(from, set);
}

// After its target died: slot k's new Target is the nearest object 1..25 with a class that
// opposes it (see Opposes), or 0 when nothing does.
void ChooseNewTarget(int k);
