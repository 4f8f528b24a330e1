// The nine special systems: thresholds, costs and what each does to the battle.
#include "battle/steps/shipsystems.h"

#include "battle/view/display.h"
#include "pilot_fixture.h"

namespace {

// Fixture for tests that run one special at a time. The framework calls SetUp once per TEST, so a
// test that loops over cases calls it again itself; otherwise energy, damage and timers would leak
// from one case into the next.
class Specials : public SmallBattle {
  protected:
    void SetUp() override {
        SmallBattle::SetUp();
        // The flag is global and a warp jump draws its streak when it is set; these tests look at
        // the battle state alone.
        BattleDrawing = false;
    }
    // Slot 1 of the class holding Special, slot 2 its target ship `units` ahead (heading 0).
    BattleObject& Holder(int cls, int energy, double units = 200) {
        // The reference is to the table slot, so what RunSpecials does to the ship shows through
        // it without another lookup.
        BattleObject& s = Ship(1, cls, 5000, 5000, LocalPlayer);
        s.Energy = static_cast<std::int8_t>(energy);
        s.Controls.Special = true;
        s.Target = 2;
        Ship(2, 4, 5000 + units, 5000);
        // Must follow the placing of both ships. A test that later moves the holder or aims it at
        // a homeworld calls Measure again before RunSpecials.
        Measure();
        return s;
    }
};

// The rows of a class lie on either side of a strict threshold: 50 does not fire the spread, 51
// does and leaves 51 - 50 = 1. Cost and threshold are separate numbers: the tractor needs more
// than 4 but takes 2. The cloak rows skip energy 1, where it pays and still ends the frame
// visible; that has its own test.
TEST_F(Specials, EachActsAboveItsThresholdAndPaysItsCost) {
    struct Case {
        int cls, energy;
        bool acts;
        int energyAfter;
    } cases[] = {
        {1, 50, false, 50}, {1, 51, true, 1}, // photon spread
        {2, 0, false, 0},   {2, 2, true, 1},  // cloak
        {3, 4, false, 4},   {3, 5, true, 0},  // repair
        {4, 4, false, 4},   {4, 5, true, 3},  // tractor
        {5, 4, false, 4},   {5, 5, true, 3},  // speed burst
        {6, 10, false, 10}, {6, 11, true, 1}, // aft torpedo
        {7, 4, false, 4},   {7, 5, true, 2},  // phasers
        {8, 20, false, 20}, {8, 21, true, 1}, // warp
        {9, 4, false, 4},   {9, 5, true, 3},  // reflection
    };
    for (const Case& c : cases) {
        SetUp();
        BattleObject& s = Holder(c.cls, c.energy);
        // Damaged beforehand, because a repair of a full hull would change nothing that could be
        // checked.
        s.Hull = 50;
        RunSpecials();
        EXPECT_EQ(s.Energy, c.energyAfter) << "class " << c.cls << " energy " << c.energy;
        // These three leave SpecialOn set when they act. The other six must leave it clear; the
        // cloak reports through Cloaked instead.
        const bool on = c.cls == 7 || c.cls == 8 || c.cls == 9;
        EXPECT_EQ(s.SpecialOn, on && c.acts) << "class " << c.cls << " energy " << c.energy;
        if (c.cls == 2) {
            EXPECT_EQ(s.Cloaked, c.acts);
        }
        if (c.cls == 3) {
            EXPECT_EQ(s.Hull, c.acts ? 51 : 50);
        }
    }
}

TEST_F(Specials, NothingActsForADyingShipOrWithoutTheControl) {
    for (int cls = 1; cls <= 9; ++cls) {
        for (bool dying : {true, false}) {
            SetUp();
            // 100 is above all nine thresholds, so lack of energy cannot be what stops the
            // special.
            BattleObject& s = Holder(cls, 100);
            // One obstacle at a time: the dying ship still holds the control, and the living one
            // has released it.
            if (dying)
                s.DeathTimer = 12;
            else
                s.Controls.Special = false;
            RunSpecials();
            EXPECT_EQ(s.Energy, 100) << "class " << cls;
            EXPECT_FALSE(s.SpecialOn) << "class " << cls;
        }
    }
}

// Distances are compared squared, and the limit itself is out of range. The tractor acts at 670
// (448900, under 450000) and the phasers at 299 (89401, under 90000).
TEST_F(Specials, RangedSpecialsNeedATargetStrictlyWithinRange) {
    struct Case {
        int cls;
        double units;
        bool acts;
    } cases[] = {
        {4, 670, true},
        {4, 671, false}, // squared 450241: beyond 450000
        {7, 299, true},
        {7, 300, false}, // squared 90000 exactly is not within
    };
    for (const Case& c : cases) {
        SetUp();
        BattleObject& s = Holder(c.cls, 100, c.units);
        RunSpecials();
        // Both specials cost energy when they act and nothing when they don't, so a drop below 100
        // shows which happened.
        EXPECT_EQ(s.Energy < 100, c.acts) << "class " << c.cls << " at " << c.units;
    }
    for (int cls : {4, 7}) {
        SetUp();
        BattleObject& s = Holder(cls, 100, 10);
        // Target 0 means none. Ship 2 still sits 10 units away, so distance cannot be the reason
        // for the refusal.
        s.Target = 0;
        RunSpecials();
        EXPECT_EQ(s.Energy, 100) << "class " << cls << " without a target";
    }
}

TEST_F(Specials, PhotonSpreadOverwritesProjectilesOneToSix) {
    BattleObject& s = Holder(1, 100);
    s.Heading = 0;
    s.Speed = 31;
    // Fills the slot with live shots of Life 7. A fresh shot has Life 22, so the checks can tell
    // replaced projectiles from untouched ones, and they show that the spread does not look for
    // free places.
    for (Projectile& p : s.Projectiles) p = Projectile{90, 7, 8, 1, 1};
    RunSpecials();
    // A fan in steps of 6 degrees, centred on the ship's heading. Headings left of 0 stay negative
    // instead of wrapping to 345 and so on.
    const int headings[] = {-15, -9, -3, 3, 9, 15};
    for (int k = 1; k <= 6; ++k) {
        const Projectile& p = s.Projectiles[k];
        EXPECT_EQ(p.Heading, headings[k - 1]) << k;
        EXPECT_EQ(p.Life, 22);
        // Integer division drops the remainder: 31 / 10 + 9 = 12.
        EXPECT_EQ(p.Speed, 31 / 10 + 9);
        EXPECT_DOUBLE_EQ(p.X, 5023);
        EXPECT_DOUBLE_EQ(p.Y, 5000);
    }
    for (int k = 7; k <= 12; ++k) EXPECT_EQ(s.Projectiles[k].Life, 7) << k;
    EXPECT_EQ(s.FireDelay, 26);
}

TEST_F(Specials, SpreadAndAftTorpedoWaitForTheFireDelay) {
    for (int cls : {1, 6}) {
        SetUp();
        BattleObject& s = Holder(cls, 100);
        // A delay of a single frame is enough to block both, and a blocked shot takes no energy.
        s.FireDelay = 1;
        RunSpecials();
        EXPECT_EQ(s.Energy, 100) << "class " << cls;
    }
}

TEST_F(Specials, AftTorpedoLeavesBackwardsFromProjectileTwelve) {
    BattleObject& s = Holder(6, 100);
    s.Heading = 270;
    s.Speed = -20;
    // Projectile 12 is still in flight here, and the torpedo takes its place regardless.
    s.Projectiles[12] = Projectile{45, 5, 9, 0, 0};
    RunSpecials();
    const Projectile& p = s.Projectiles[12];
    EXPECT_EQ(p.Heading, 90);
    EXPECT_EQ(p.Life, 22);
    // The ship's signed speed counts although the torpedo leaves astern: -20 / 10 + 9 = 7.
    EXPECT_EQ(p.Speed, -20 / 10 + 9);
    EXPECT_DOUBLE_EQ(p.X, 5000);
    EXPECT_DOUBLE_EQ(p.Y, 5023); // behind a ship flying up the screen
    EXPECT_EQ(s.FireDelay, 10);
    EXPECT_EQ(s.Projectiles[11].Life, 0);
}

TEST_F(Specials, CloakAtOneEnergyLastsOneFrame) {
    // The cost of 1 leaves 0, and a cloak needs energy left over to last; starting from 2 it would
    // stay on with 1.
    BattleObject& s = Holder(2, 1);
    RunSpecials();
    EXPECT_EQ(s.Energy, 0);
    EXPECT_FALSE(s.Cloaked); // the last check of the same frame releases it
}

// Each cloaked frame costs 1, so ten frames take 50 to 40. The frame that releases the control is
// free, the next cloaking makes it 39, and the dying frame drops the cloak without charge although
// the control is still held.
TEST_F(Specials, CloakHoldsWhileTheControlIsHeldAndDropsWhenDying) {
    BattleObject& s = Holder(2, 50);
    for (int f = 0; f < 10; ++f) RunSpecials();
    EXPECT_TRUE(s.Cloaked);
    EXPECT_EQ(s.Energy, 40);
    s.Controls.Special = false;
    RunSpecials();
    EXPECT_FALSE(s.Cloaked);
    s.Controls.Special = true;
    RunSpecials();
    ASSERT_TRUE(s.Cloaked);
    s.DeathTimer = 30;
    RunSpecials();
    EXPECT_FALSE(s.Cloaked);
    EXPECT_EQ(s.Energy, 39);
}

// One point goes to each of hull, engine and weapons, capped at 100. Weapons at 0 can be brought
// back, and the price of 5 does not depend on how much was mended.
TEST_F(Specials, RepairAtFullHealthStillCosts) {
    BattleObject& s = Holder(3, 100);
    s.Engine = 99;
    s.Weapons = 0;
    RunSpecials();
    EXPECT_EQ(s.Energy, 95);
    EXPECT_EQ(s.Hull, 100);
    EXPECT_EQ(s.Engine, 100);
    EXPECT_EQ(s.Weapons, 1);
}

TEST_F(Specials, TractorStopsShipsButNotHomeworlds) {
    BattleObject& s = Holder(4, 100);
    ObjectTable[2].Speed = 31;
    RunSpecials();
    EXPECT_EQ(ObjectTable[2].Speed, 0);

    SetUp();
    BattleObject& t = Holder(4, 100);
    BattleObject& home = Home(8);
    t.X = home.X + 100;
    t.Y = home.Y;
    // Replaces the target ship set by Holder. Homeworld n lives in slot HomeworldBase + n.
    t.Target = HomeworldBase + 8;
    Measure();
    RunSpecials();
    // The beam is paid for even though it has no effect on a homeworld.
    EXPECT_EQ(t.Energy, 98);
    EXPECT_EQ(home.Hull, 100);
    EXPECT_DOUBLE_EQ(home.X, HomeworldTable[8].X);
    (void)s;
}

// The jump is 10 units. The ship goes along its own heading, 90 being down the screen, while a
// projectile goes along the projectile's heading: 0 takes X from 100 to 110, -90 takes Y from 200
// to 190.
TEST_F(Specials, SpeedBurstJumpsTheShipAndAllItsProjectiles) {
    BattleObject& s = Holder(5, 100);
    s.Heading = 90;
    s.Projectiles[1] = Projectile{0, 5, 9, 100, 100};
    s.Projectiles[2] = Projectile{-90, 0, 9, 200, 200}; // free ones move too
    RunSpecials();
    EXPECT_DOUBLE_EQ(s.X, 5000);
    EXPECT_DOUBLE_EQ(s.Y, 5010);
    EXPECT_DOUBLE_EQ(s.Projectiles[1].X, 110);
    EXPECT_DOUBLE_EQ(s.Projectiles[1].Y, 100);
    EXPECT_DOUBLE_EQ(s.Projectiles[2].X, 200);
    EXPECT_DOUBLE_EQ(s.Projectiles[2].Y, 190);
}

TEST_F(Specials, SpeedBurstInAKeyboardGameNeedsTheTargetNear) {
    for (double units : {600.0, 700.0}) {
        SetUp();
        BattleState.GameKind = TwoPlayersOneKeyboard;
        BattleObject& s = Holder(5, 100, units);
        RunSpecials();
        // 671 merely separates the two distances tried; the exact limit is not tested here.
        EXPECT_EQ(s.Energy, units < 671 ? 98 : 100) << units;
    }
}

TEST_F(Specials, PhaserDamagesLikeAnyHit) {
    BattleObject& s = Holder(7, 100);
    BattleObject& v = ObjectTable[2];
    // Mode 3 is a ship that is awake. In mode 1 the beam would wake it instead of harming it.
    v.PilotMode = 3;
    v.Hull = 1;
    RunSpecials();
    EXPECT_EQ(v.Hull, 0);
    BattleState.FrameCounter = 0; // even frame: weapons first
    RunSpecials();
    EXPECT_EQ(v.Weapons, 99);
    EXPECT_EQ(v.Engine, 100);
    BattleState.FrameCounter = 1;
    RunSpecials();
    EXPECT_EQ(v.Engine, 99);
    EXPECT_EQ(v.TurnRate, 0); // no spin from a beam

    v.Weapons = 0;
    v.Engine = 1;
    // The frame counter is still 1, so the hit falls on the engine. With hull and weapons already
    // at 0, losing the last engine point starts the death timer.
    RunSpecials();
    EXPECT_EQ(v.DeathTimer, 30);
    EXPECT_EQ(s.Kills, 1);
    EXPECT_TRUE(BattleState.MessageLine.empty()); // kills are announced in network games only
    RunSpecials();                                // a dying ship takes no more
    EXPECT_EQ(v.DeathTimer, 30);
    EXPECT_EQ(s.Kills, 1);
}

TEST_F(Specials, PhaserKillIsAnnouncedInNetworkGames) {
    BattleState.GameKind = NetworkGame;
    BattleObject& s = Holder(7, 100);
    s.Name = "Kira";
    s.Kills = 2;
    BattleObject& v = ObjectTable[2];
    v.Name = "Dukat";
    v.PilotMode = 3;
    v.Hull = 0;
    v.Weapons = 0;
    v.Engine = 1;
    RunSpecials();
    // The new kill is counted before the text is built, so 2 becomes "3 kills".
    EXPECT_EQ(BattleState.MessageLine, "Kira(3 kills) killed Dukat(0 kills)");
    EXPECT_EQ(BattleState.MessageSender, 0);
    EXPECT_EQ(BattleState.MessageTimer, 100);
}

TEST_F(Specials, PhaserOnADormantShipWakesThemAllWithoutDamage) {
    BattleObject& s = Holder(7, 100);
    ObjectTable[2].PilotMode = 1;
    // Far outside phaser range: waking spreads to other dormant ships wherever they are.
    Ship(9, 3, 9000, 9000).PilotMode = 1;
    RunSpecials();
    EXPECT_EQ(s.Energy, 97);
    for (int slot : {2, 9}) {
        const BattleObject& d = ObjectTable[slot];
        EXPECT_EQ(d.PilotMode, 2);
        EXPECT_EQ(d.PilotTimer, 30);
        EXPECT_EQ(d.Speed, 100);
        EXPECT_EQ(d.TurnRate, -5);
        EXPECT_EQ(d.Hull, 100);
    }
}

TEST_F(Specials, PhasersLeaveHomeworldsUnharmed) {
    BattleObject& s = Holder(7, 100);
    BattleObject& home = Home(1);
    s.X = home.X + 50;
    s.Y = home.Y;
    s.Target = HomeworldBase + 1;
    Measure();
    RunSpecials();
    EXPECT_TRUE(s.SpecialOn);
    EXPECT_EQ(home.Hull, 100);
}

// Each jump costs 20 and needs more than 20, so energy runs 100, 80, 60, 40, 20 and the last two
// frames do nothing. RunSpecials takes the energy and sets SpecialOn; the movement itself is
// WarpJump's.
TEST_F(Specials, HeldWarpGivesFourJumpsFromFullEnergy) {
    BattleObject& s = Holder(8, 100, 5000);
    s.Heading = 0;
    int jumps = 0;
    for (int frame = 0; frame < 6; ++frame) {
        const int before = s.Energy;
        RunSpecials();
        if (s.SpecialOn) {
            EXPECT_EQ(before, 100 - 20 * jumps);
            WarpJump(1);
            ++jumps;
        }
    }
    EXPECT_EQ(jumps, 4);
    EXPECT_EQ(s.Energy, 20);
    EXPECT_DOUBLE_EQ(s.X, 5000 + 4 * 200);
    EXPECT_DOUBLE_EQ(s.Y, 5000);
}

TEST_F(Specials, WarpInAKeyboardGameTurnsBothShipsAboutAtTheScreenLimit) {
    BattleState.GameKind = TwoPlayersOneKeyboard;
    BattleObject& a = Ship(1, 8, 0, 0, LocalPlayer);
    BattleObject& b = Ship(2, 1, 1100, 0, EnemyHuman);
    a.Heading = 180;
    b.Heading = 90;
    // Each step is one unit, so 100 steps widen the gap from 1100 to 1200.
    for (int k = 1; k <= 100; ++k) WarpJumpStep(1);
    EXPECT_EQ(a.Heading, 180); // exactly 1200 apart: not beyond
    EXPECT_DOUBLE_EQ(a.X, -100);
    // This step makes the gap 1201 and turns both ships by 180 degrees, including the one that is
    // not warping.
    WarpJumpStep(1);
    EXPECT_EQ(a.Heading, 0);
    EXPECT_EQ(b.Heading, 270);
    WarpJumpStep(1); // back inside the limit
    EXPECT_DOUBLE_EQ(a.X, -100);
    EXPECT_EQ(a.Heading, 0);
}

TEST_F(Specials, ReflectionBouncesAProjectileBackForThirtyFrames) {
    BattleObject& s = Holder(9, 100);
    RunSpecials();
    ASSERT_TRUE(ReflectsProjectiles(1));
    EXPECT_FALSE(ReflectsProjectiles(2));
    // The turn varies with the frame counter: 25 gives 175 here, so heading 10 becomes 185.
    BattleState.FrameCounter = 25; // 170 + 5
    Projectile& p = ObjectTable[2].Projectiles[3];
    p = Projectile{10, 4, 10, 100, 100};
    BounceProjectile(2, 3);
    EXPECT_EQ(p.Heading, 185);
    EXPECT_EQ(p.Life, 30);
    // The bounce also moves the shot one step along its new heading. The sine and cosine tables
    // are scaled by 500, hence the division.
    EXPECT_DOUBLE_EQ(p.X, 100 + (CosTable(185) * 10) / 500.0);
    EXPECT_DOUBLE_EQ(p.Y, 100 + (SinTable(185) * 10) / 500.0);
    (void)s;
}

// Frame 0 adds nothing to the 170, and -350 + 170 = -180 is stored as it is, not as the equal
// direction 180.
TEST_F(Specials, BounceKeepsTheSignOfANegativeHeading) {
    BattleState.FrameCounter = 0;
    Projectile& p = ObjectTable[3].Projectiles[1];
    p = Projectile{-350, 4, 10, 0, 0};
    BounceProjectile(3, 1);
    EXPECT_EQ(p.Heading, -180);
}

} // namespace
