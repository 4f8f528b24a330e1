// The main weapon and projectile flight: rate of fire, the twelve shots of a slot, the hit
// test order, the one homeworld tested, the asteroid's complaint and the bounce.
#include <gtest/gtest.h>

#include "battle/state/state.h"
#include "battle/steps/motion.h"
#include "battle/steps/weapons.h"
#include "melee_fixture.h"

namespace {

// A projectile is in flight while Life is above 0; at 0 its place is free.
int LiveShots(int slot) {
    int n = 0;
    for (const Projectile& p : ObjectTable[slot].Projectiles) n += p.Life > 0;
    return n;
}

class Weapons : public ::testing::Test {
  protected:
    void SetUp() override { ClearBattle(); }

    // Holds Fire for `frames` frames (motion, weapon, flight), returns the most in flight.
    int HoldFire(int slot, int frames, std::vector<int>* shotFrames = nullptr) {
        ObjectTable[slot].Controls.Fire = true;
        int most = 0;
        for (int f = 1; f <= frames; ++f) {
            // Taken before firing and compared before FlyProjectiles, since a shot that expires in
            // flight would otherwise hide a new one.
            const int before = LiveShots(slot);
            MoveShip(slot);
            FireMainWeapon(slot);
            if (shotFrames && LiveShots(slot) > before) shotFrames->push_back(f);
            FlyProjectiles();
            // Counted after the flight, so a shot spent in this frame is left out.
            most = std::max(most, LiveShots(slot));
        }
        return most;
    }

    Projectile& Shot(int slot, int p, double x, double y, int heading, int speed = 9) {
        Projectile& s = ObjectTable[slot].Projectiles[p];
        s.X = x;
        s.Y = y;
        s.Heading = static_cast<std::int16_t>(heading);
        s.Speed = static_cast<std::int16_t>(speed);
        s.Life = 22;
        return s;
    }
};

TEST_F(Weapons, RateOfFireAndShotsInFlight) {
    PlaceShip(1, 1, LocalPlayer, 1000, 1000, 0);
    std::vector<int> frames;
    // Shots start with Life 22 and leave 4 frames apart, so the first is still just alive when the
    // sixth goes, 20 frames later.
    EXPECT_EQ(HoldFire(1, 60, &frames), 6);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[1] - frames[0], 4);
    EXPECT_EQ(frames[2] - frames[1], 4);

    ClearBattle();
    PlaceShip(1, 6, LocalPlayer, 1000, 1000, 0); // the Valiant's pairs
    // Pairs at this rate would need as many places as the slot has, so all twelve are in use.
    EXPECT_EQ(HoldFire(1, 60), 12);
}

TEST_F(Weapons, NewShotTakesTheHighestFreeProjectile) {
    PlaceShip(1, 1, LocalPlayer, 1000, 1000, 90);
    ObjectTable[1].Speed = 25;
    ObjectTable[1].Controls.Fire = true;
    FireMainWeapon(1);
    // The search for a free place runs from 12 downwards. The shot starts 17 units ahead with
    // speed 25 / 10 + 9 = 11.
    const Projectile& p = ObjectTable[1].Projectiles[12];
    EXPECT_EQ(p.Life, 22);
    EXPECT_EQ(p.Heading, 90);
    EXPECT_EQ(p.Speed, 11);
    EXPECT_DOUBLE_EQ(p.Y, 1017);
    EXPECT_EQ(ObjectTable[1].FireDelay, 4);
}

// With weapons at 50 the delay is 14 instead of the 4 of an undamaged ship. It is set when half
// the pair is dropped, and again when no shot can leave at all.
TEST_F(Weapons, NoFreeProjectileSkipsTheShotButNotItsDelay) {
    PlaceShip(1, 6, LocalPlayer, 1000, 1000, 0);
    for (int p = 1; p <= 12; ++p) Shot(1, p, 5000, 5000 + 40 * p, 0);
    ObjectTable[1].Projectiles[4].Life = 0; // room for one of the pair only
    ObjectTable[1].Weapons = 50;
    ObjectTable[1].Controls.Fire = true;
    FireMainWeapon(1);
    EXPECT_EQ(LiveShots(1), 12);
    EXPECT_DOUBLE_EQ(ObjectTable[1].Projectiles[4].X, 1000 + 17.0 * 500 / 500);
    EXPECT_EQ(ObjectTable[1].FireDelay, 14);
    // Cleared by hand, because this test runs no frames that would count it down.
    ObjectTable[1].FireDelay = 0;
    FireMainWeapon(1);
    EXPECT_EQ(ObjectTable[1].FireDelay, 14);
}

TEST_F(Weapons, DestroyedWeaponsNeverFire) {
    PlaceShip(1, 1, LocalPlayer, 1000, 1000, 0);
    ObjectTable[1].Weapons = 0;
    ObjectTable[1].FireDelay = 24;
    // 100 frames outlast the delay of 24, so it is the destroyed weapons that keep the ship
    // silent.
    EXPECT_EQ(HoldFire(1, 100), 0);
}

TEST_F(Weapons, LowestShipInTheBoxIsHitAndTheDyingPassThrough) {
    PlaceShip(1, 1, LocalPlayer, 200, 200, 0);
    PlaceShip(3, 2, HostilePilot, 1010, 1000, 0);
    PlaceShip(5, 2, HostilePilot, 1000, 1010, 0);
    // Both are awake, so a hit does damage: 15 points, from 100 to 85.
    ObjectTable[3].PilotMode = ObjectTable[5].PilotMode = 3;
    // After its move the shot is at (1000, 1000), 10 units from either ship, so only the slot
    // number can decide between them.
    Shot(1, 1, 995, 1000, 0, 5);
    FlyProjectiles();
    EXPECT_EQ(ObjectTable[3].Hull, 85);
    EXPECT_EQ(ObjectTable[5].Hull, 100);
    EXPECT_EQ(ObjectTable[1].Projectiles[1].Life, 0);

    ObjectTable[3].DeathTimer = 12;
    Shot(1, 1, 995, 1000, 0, 5);
    FlyProjectiles();
    EXPECT_EQ(ObjectTable[3].Hull, 85);
    EXPECT_EQ(ObjectTable[5].Hull, 85);
}

// The shot moves from 1081 to 1090, within reach of ship 4, and is sent back with heading 180 and
// Life 30. It stays in slot 2's projectiles, yet the hit test does not spare ship 2.
TEST_F(Weapons, BouncedShotCanHitItsOwner) {
    BattleState.FrameCounter = 10; // bounce turns it by 170 + 10
    PlaceShip(2, 1, HostilePilot, 1060, 1000, 0);
    PlaceShip(4, 9, HostilePilot, 1100, 1000, 180);
    ObjectTable[2].PilotMode = 3;
    ObjectTable[4].SpecialOn = true; // reflecting
    Projectile& s = Shot(2, 5, 1081, 1000, 0, 9);
    FlyProjectiles();
    EXPECT_EQ(ObjectTable[4].Hull, 100);
    EXPECT_EQ(s.Life, 30);
    EXPECT_EQ(s.Heading, 180);
    // Five flights are the upper limit, so a shot that misses fails the checks below instead of
    // looping on.
    for (int f = 0; f < 5 && s.Life > 0; ++f) FlyProjectiles();
    EXPECT_EQ(s.Life, 0);
    EXPECT_EQ(ObjectTable[2].Hull, 85);
}

TEST_F(Weapons, OnlyTheOwnersNearestHomeworldIsTested) {
    PlaceShip(1, 1, LocalPlayer, 200, 200, 0);
    ObjectTable[21].Class = 7; // homeworld 5 at (2500, 5500)
    ObjectTable[21].Hull = 100;
    ObjectTable[19].Class = 3;
    ObjectTable[19].Hull = 100;
    // Homeworld 3 is named as nearest, so the shot passes through homeworld 5 although it comes
    // within 5 units of its centre.
    ObjectTable[1].NearestHome = 3;
    Projectile& s = Shot(1, 2, 2490, 5500, 0, 5);
    FlyProjectiles();
    EXPECT_GT(s.Life, 0);
    EXPECT_EQ(ObjectTable[21].Hull, 100);

    ObjectTable[1].NearestHome = 5;
    // The same shot flies on to (2500, 5500) and is now tested against homeworld 5. A planet loses
    // 1 point per hit where a ship loses 15.
    FlyProjectiles();
    EXPECT_EQ(s.Life, 0);
    EXPECT_EQ(ObjectTable[21].Hull, 99);
    EXPECT_EQ(BattleState.MessageLine, "Mayday, We're under attack!");
    EXPECT_EQ(BattleState.MessageSender, 21);
}

TEST_F(Weapons, AsteroidComplainsAndTakesNoDamage) {
    PlaceShip(1, 1, LocalPlayer, 200, 200, 0);
    ObjectTable[1].Name = "Kirk";
    // The asteroid is number 9 of the homeworlds, slot 25, and must be the owner's nearest to be
    // tested at all.
    ObjectTable[1].NearestHome = 9;
    ObjectTable[25].Class = 5;
    ObjectTable[25].Hull = 100;
    ObjectTable[25].X = 7500;
    ObjectTable[25].Y = 5000;
    Projectile& s = Shot(1, 1, 7480, 5000, 0, 9); // 11 units off after the move
    FlyProjectiles();
    EXPECT_EQ(s.Life, 0);
    // The name is that of the ship that fired, while the sender is the asteroid's own slot.
    EXPECT_EQ(BattleState.MessageLine, "Kirk is an idiot. He shot me");
    EXPECT_EQ(BattleState.MessageSender, 25);
    EXPECT_EQ(BattleState.MessageTimer, 100);
    EXPECT_EQ(ObjectTable[25].Hull, 100);
}

} // namespace
