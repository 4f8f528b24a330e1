// Hits, damage and destruction: what a struck ship or homeworld suffers, how ships and
// homeworlds die, how a dead ship is removed or reborn at its homeworld, the homeworld step of
// the frame (asteroid orbit, nearest homeworlds, collisions) and regeneration.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int8_t ProjectileDamage = 15;
constexpr std::uint8_t DyingFrames = 30;
constexpr double HomeworldCollision = 3000; // squared distance, homeworlds 1..8
constexpr double AsteroidCollision = 330;   // squared distance, the asteroid

// The hull takes damage first, then engine and weapons by turns; when both are gone the ship
// starts dying and the attacker is credited (and, in network games, announced).
void DamageShip(int victim, int attacker, int d);

// Every dormant computer pilot (PilotMode 1) starts charging.
void WakeDormantPilots();

// A projectile of slot `attacker` struck ship `victim` (after the flash and the sound).
void ProjectileHitShip(int victim, int attacker);

// A projectile struck homeworld h (1..8).
void ProjectileHitHomeworld(int h);

// Frame step 9 before the drawing: the asteroid's orbit, every living ship's nearest
// homeworld, and collisions with homeworlds.
void HomeworldOrbitAndNearest();

// Frame step 9 after the drawing: dying homeworlds burn, vanish and release their hunters.
void HomeworldDeaths();

// Frame step 10, after a ship is drawn: the dying sequence, then removal or rebirth.
void ShipDeathStep(int slot);

// Frame step 14: hull and energy regeneration.
void Regenerate();

// Message lines are at most 255 characters; longer ones are cut.
void SetMessage(const std::string& text, std::uint8_t sender, std::uint8_t timer);
