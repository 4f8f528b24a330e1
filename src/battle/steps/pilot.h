// The computer pilot: sets the six controls of a slot flown by the computer, exactly as a
// player's keys would. It draws no random numbers, so every station of a linked game makes
// the same decisions.
#pragma once

#include <cstdint>

// Frame step 4, for one slot whose Class is not 0, whose Controller is AlliedPilot or
// HostilePilot and whose DeathTimer is 0 (the loop checks that).
void RunPilot(int slot);

// The heading, 0..360 whole degrees, that points from (fromX, fromY) to (toX, toY).
std::int16_t PilotBearing(double fromX, double fromY, double toX, double toY);

// Pilot constants.
constexpr double PilotFireRange = 90000;    // squared distance (300 units)
constexpr double PilotRetreatRange = 19000; // squared distance to the nearest homeworld
constexpr std::uint16_t PilotSpecialPause = 1000;
