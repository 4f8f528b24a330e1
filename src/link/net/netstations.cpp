/*
 * Ties each player number to a six-byte node address. Claims fill the table one slot at a time;
 * StationsStand then puts slots 1 to `count` in force, and from there arrivals are checked against
 * them.
 */
#include "link/net/netstations.h"

#include <array>
#include <cstring>

#include "machine/runtime/array1.h"

namespace {

Array1<std::array<std::uint8_t, 6>, 16> Node{};
Array1<bool, 16> Known{};
int Count = 0;
bool Standing = false;

bool Same(const std::uint8_t* x, const std::uint8_t* y) {
    return std::memcmp(x, y, 6) == 0;
}

} // namespace

void StationsForget() {
    for (int s = 1; s <= 16; ++s) Known[s] = false;
    Count = 0;
    Standing = false;
}

bool StationClaim(int slot, const std::uint8_t node[6]) {
    if (slot < 1 || slot > 16) return false;
    if (Known[slot]) return Same(Node[slot].data(), node);
    for (int s = 1; s <= 16; ++s)
        if (Known[s] && Same(Node[s].data(), node)) return false;
    std::memcpy(Node[slot].data(), node, 6);
    Known[slot] = true;
    return true;
}

int StationsStand(int count) {
    // With 1 and 3 known and a count of 3 this returns 2, leaving Count and Standing as they were.
    for (int s = 1; s <= count; ++s)
        if (!Known[s]) return s;
    Count = count;
    Standing = true;
    return 0;
}

bool StationsStanding() {
    return Standing;
}

int StationSlot(const std::uint8_t node[6]) {
    for (int s = 1; s <= Count; ++s)
        if (Known[s] && Same(Node[s].data(), node)) return s;
    return 0;
}

bool FromStation(const NetArrival& a) {
    return !Standing || StationSlot(a.Node) != 0;
}

bool FromPlayer(const NetArrival& a, int slot) {
    // Known needs no test: a roster stands only once slots 1 to Count are all claimed.
    return !Standing || (slot >= 1 && slot <= Count && Same(Node[slot].data(), a.Node));
}
