// The main weapon and the flight of every projectile: firing after a ship has moved, then,
// later in the frame, moving each shot, testing it against one homeworld and the ships, and
// bouncing it off a reflecting ship.
#pragma once

#include <cstdint>

constexpr std::int16_t ProjectileLife = 22;
constexpr std::int16_t BouncedLife = 30;
constexpr double ShipHitBox = 16;        // |dx| and |dy| both below this
constexpr double HomeworldImpact = 3000; // squared distance, homeworlds 1..8
constexpr double AsteroidImpact = 256;   // squared distance, the asteroid

// Frame step 5, second half: fires when Fire is held and FireDelay is 0. A shot with no free
// projectile in the slot is not fired (each of the Valiant's pair on its own), but the sound
// and the new delay follow as for any shot: the slot's twelve are all it has.
void FireMainWeapon(int slot);

// The highest-numbered free projectile of the slot, 0 when all twelve are in flight.
int FreeProjectile(int slot);

// Frame step 11: flight, impacts, bounces, hits and drawing of every projectile.
void FlyProjectiles();
