/*
 * Turns a held Fire key into shots and carries them to whatever they hit. FireMainWeapon fills
 * entries of the slot's own Projectiles array, and FlyProjectiles later moves each shot, tests it
 * against a homeworld and then the ships, and draws, bounces or spends it. The two halves meet in
 * that array, where Life 0 marks a free entry and a positive Life a shot in flight. Impacts are
 * tested at the position after the move, not along the path to it.
 */
#include "battle/steps/weapons.h"

#include <cmath>

#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "battle/steps/shipsystems.h"
#include "battle/view/display.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"

// Searching downwards leaves entries 1 to 6, which a photon spread overwrites, until the upper
// ones are taken.
int FreeProjectile(int slot) {
    for (int p = ProjectilesPerSlot; p >= 1; --p)
        if (ObjectTable[slot].Projectiles[p].Life == 0) return p;
    return 0;
}

namespace {

void Launch(int slot, double x, double y) {
    int p = FreeProjectile(slot);
    if (p == 0) return;
    BattleObject& ship = ObjectTable[slot];
    Projectile& shot = ship.Projectiles[p];
    shot.X = x;
    shot.Y = y;
    shot.Life = ProjectileLife;
    shot.Heading = ship.Heading;
    shot.Speed = static_cast<std::int16_t>(ship.Speed / 10 + 9);
}

// A projectile that struck something: a small flash and the impact sound.
void Spend(Projectile& shot) {
    SpawnExplosion(Trunc(shot.X), Trunc(shot.Y), machine::Random(2));
    PlayEffect(2);
    shot.Life = 0;
}

// One homeworld only, the owner's nearest: shots pass through every other planet.
void HomeworldImpactTest(int owner, Projectile& shot) {
    const int h = ObjectTable[owner].NearestHome;
    if (h == 9) {
        const BattleObject& rock = ObjectTable[HomeworldBase + 9];
        const double dx = rock.X - shot.X, dy = rock.Y - shot.Y;
        if (rock.Class == 0 || !(dx * dx + dy * dy < AsteroidImpact)) return;
        Spend(shot);
        BattleState.MessageLine = ObjectTable[owner].Name + " is an idiot. He shot me";
        BattleState.MessageSender = HomeworldBase + 9;
        BattleState.MessageTimer = 100;
        return;
    }
    if (h < 1 || h > 8 || ObjectTable[HomeworldBase + h].Class == 0) return;
    const double dx = HomeworldTable[h].X - shot.X, dy = HomeworldTable[h].Y - shot.Y;
    if (!(dx * dx + dy * dy < HomeworldImpact)) return;
    Spend(shot);
    ProjectileHitHomeworld(h);
}

// The lowest-numbered living ship within the hit box, the owner included; 0 for none.
int ShipStruck(const Projectile& shot) {
    int hit = 0;
    // Walking down without stopping lets a lower slot replace a higher one, so the lowest match
    // remains.
    for (int l = ShipSlots; l >= 1; --l) {
        const BattleObject& ship = ObjectTable[l];
        if (ship.Class != 0 && ship.DeathTimer == 0 && std::fabs(shot.X - ship.X) < ShipHitBox &&
            std::fabs(shot.Y - ship.Y) < ShipHitBox)
            hit = l;
    }
    return hit;
}

} // namespace

void FireMainWeapon(int slot) {
    BattleObject& ship = ObjectTable[slot];
    if (!ship.Controls.Fire || ship.FireDelay != 0) return;
    const double c = CosTable(ship.Heading), s = SinTable(ship.Heading);
    if (ship.Class == 6) {
        Launch(slot, ship.X + (17 * c) / 500 - (17 * s) / 500, ship.Y + (17 * s) / 500 + (17 * c) / 500);
        Launch(slot, ship.X + (17 * c) / 500 + (17 * s) / 500, ship.Y + (17 * s) / 500 - (17 * c) / 500);
    } else {
        // At 45 degrees the shot starts about 12 units off on each axis, inside the owner's own
        // hit box of 16. FlyProjectiles moves it before testing, and with a ship speed of 0 that
        // adds 9 units, bringing it to about 18 on each axis and clear of the box.
        Launch(slot, ship.X + (17 * c) / 500, ship.Y + (17 * s) / 500);
    }
    PlayEffect(1);
    // Weapons at 100 gives a delay of 4, and Weapons at 0 gives 24.
    ship.FireDelay = static_cast<std::int16_t>(24 - ship.Weapons / 5);
}

void FlyProjectiles() {
    for (int owner = 1; owner <= ShipSlots; ++owner) {
        if (ObjectTable[owner].Class == 0) continue; // a gone slot's shots stay frozen
        for (int p = 1; p <= ProjectilesPerSlot; ++p) {
            Projectile& shot = ObjectTable[owner].Projectiles[p];
            if (shot.Life <= 0) continue;
            // Counting down first still gives the shot its move and tests in the frame where Life
            // reaches 0, so a Life of 22 means 22 moves: 286 units at shot speed 13.
            --shot.Life;
            shot.X = shot.X + static_cast<double>(CosTable(shot.Heading) * shot.Speed) / 500;
            shot.Y = shot.Y + static_cast<double>(SinTable(shot.Heading) * shot.Speed) / 500;
            HomeworldImpactTest(owner, shot);
            // A shot spent on a planet is still tested against the ships this frame, and
            // with no ship struck it is drawn where it hit, once.
            const int l = ShipStruck(shot);
            if (l == 0) {
                if (BattleDrawing) DrawProjectile(owner, p);
            } else if (ReflectsProjectiles(l)) {
                BounceProjectile(owner, p);
            } else {
                Spend(shot);
                ProjectileHitShip(l, owner);
            }
        }
    }
}
