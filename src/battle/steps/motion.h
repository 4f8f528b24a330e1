// Ship motion: the six controls of a slot become a new speed, turn rate, heading and position,
// once per frame, by the same rules for players and computer pilots.
#pragma once

#include <cstdint>

// Speed and turn limits for an engine condition 0..100.
constexpr std::int16_t TopSpeed(int engine) {
    return static_cast<std::int16_t>((engine * 3) / 10 + 1);
}
constexpr std::int16_t ReverseSpeed(int engine) {
    return static_cast<std::int16_t>(-(engine / 5));
}
constexpr std::int16_t TurnLimit(int engine) {
    return static_cast<std::int16_t>((engine * 6) / 100 + 1);
}

// Frame step 5, first half, for one slot whose Class is not 0 and whose DeathTimer is 0.
void MoveShip(int slot);
