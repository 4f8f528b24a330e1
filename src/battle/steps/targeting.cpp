#include "battle/steps/targeting.h"

std::uint8_t NearestCandidate(int from, const CandidateSet& candidates) {
    int best = 0;
    for (int j = 1; j <= Objects; ++j)
        if (candidates[j]) best = j;
    if (best == 0) return 0;
    // The walk compares against the current holder, so an early candidate equal to the last
    // one does not displace it; only a strictly smaller distance does.
    for (int j = 1; j <= Objects; ++j)
        if (candidates[j] && SquaredDistance[from][j] < SquaredDistance[from][best]) best = j;
    return static_cast<std::uint8_t>(best);
}

void ChooseNewTarget(int k) {
    ObjectTable[k].Target = NearestWhere(
        k, 1, Objects, [](int self, int j) { return ObjectTable[j].Class != 0 && Opposes(self, j); });
}
