// The computer pilot: bearing, aiming, the special wish, the modes and their timers.
#include "battle/steps/pilot.h"

#include "pilot_fixture.h"

namespace {

struct BearingCase {
    double fromX, fromY, toX, toY;
    int bearing;
};

TEST(PilotBearing, FollowsTheHeadingConvention) {
    // Y grows downward, so bearings run clockwise from 0 at the right. The result can be 360 as
    // well as 0: code that compares bearings has to treat the two as the same direction.
    const BearingCase cases[] = {
        {100, 100, 100, 150, 90}, // straight below
        {100, 100, 100, 50, 270}, // straight above
        {100, 100, 100, 100, 90}, // same point counts as below
        {100, 100, 150, 100, 0},  // right
        {100, 100, 50, 100, 180}, // left
        {100, 100, 110, 110, 45}, // down right
        {100, 100, 90, 110, 135}, // down left
        {100, 100, 90, 90, 225},  // up left
        {100, 100, 110, 90, 315}, // up right
        {0, 0, 1000, -1, 360},    // a hair above the right: rounds to 0, then +360
        {0, 0, 1000, 8.7, 0},     // 0.498 degrees rounds down
        {0, 0, 1000, 8.8, 1},     // 0.504 degrees rounds up
    };
    for (const BearingCase& c : cases)
        EXPECT_EQ(PilotBearing(c.fromX, c.fromY, c.toX, c.toY), c.bearing)
            << "from (" << c.fromX << "," << c.fromY << ") to (" << c.toX << "," << c.toY << ")";
}

// Duel set-up for the tests below: Pilot2 puts the pilot into slot 2 and TargetAt places its
// target relative to it, so Pilot2 has to come first. Tests with more ships place them directly
// and call Measure themselves.
class Pilot : public SmallBattle {
  protected:
    // A hostile pilot in slot 2 at the origin side of the field, its target ship in slot 1.
    BattleObject& Pilot2(int cls, int mode, int timer) {
        BattleObject& p = Ship(2, cls, 5000, 5000);
        p.PilotMode = static_cast<std::uint8_t>(mode);
        p.PilotTimer = static_cast<std::uint8_t>(timer);
        p.Target = 1;
        return p;
    }
    // Puts slot 1 at `units` away from slot 2 at bearing `degrees`.
    static void TargetAt(int degrees, double units) {
        // The pilot's position is read at the time of the call, so a test that moves the pilot
        // must do so before calling TargetAt.
        const BattleObject& p = ObjectTable[2];
        Ship(1, 1, p.X + units * CosTable(degrees) / 500.0, p.Y + units * SinTable(degrees) / 500.0,
             LocalPlayer);
        // Positions have changed, so the measuring has to be done again before RunPilot decides by
        // distance.
        Measure();
    }
};

TEST_F(Pilot, DogfightTurnsTowardTheTargetAcrossNorth) {
    struct Case {
        int heading, bearing;
        bool left, right;
    } cases[] = {
        {5, 355, true, false},  // r = 10: the target lies anticlockwise of the nose
        {355, 5, false, true},  // r = -10
        {90, 88, false, false}, // r = 2: holds its course
        {90, 87, true, false},  {90, 89, false, true},
    };
    for (const Case& c : cases) {
        // The framework runs SetUp once per test, so it is called by hand to give each case a
        // fresh battle.
        SetUp();
        BattleObject& p = Pilot2(4, 4, 60);
        p.Heading = static_cast<std::int16_t>(c.heading);
        TargetAt(c.bearing, 250);
        RunPilot(2);
        EXPECT_TRUE(p.Controls.Fire) << c.heading << " to " << c.bearing;
        // r is heading minus bearing, brought into the half circle: 5 - 355 = -350 becomes 10.
        // Above 2 the pilot turns left, below 2 right, so 90 against 87 gives left and 90 against
        // 89 gives right. Without the wrap it would take the long way round.
        EXPECT_EQ(p.Controls.TurnLeft, c.left) << c.heading << " to " << c.bearing;
        EXPECT_EQ(p.Controls.TurnRight, c.right) << c.heading << " to " << c.bearing;
        EXPECT_TRUE(p.Controls.Thrust); // timer above 20
    }
}

TEST_F(Pilot, AimedFireNeedsTheConeAndStrictRange) {
    struct Case {
        int bearing;
        double units;
        bool fire;
    } cases[] = {
        {14, 250, true},   {16, 250, false}, {346, 250, true},
        {344, 250, false}, {0, 299, true},   {0, 300, false}, // 300 units is squared 90000: not within
    };
    for (const Case& c : cases) {
        SetUp();
        BattleObject& p = Pilot2(4, 3, 60);
        TargetAt(c.bearing, c.units);
        RunPilot(2);
        // The cone reaches to the same width on both sides of the nose: 14 and 346 are inside, 16
        // and 344 outside. The target must also be nearer than 300 units, so 299 fires and 300
        // does not.
        EXPECT_EQ(p.Controls.Fire, c.fire) << "bearing " << c.bearing << " at " << c.units;
    }
}

TEST_F(Pilot, GalaxyFiresTheSpreadOnlyAboveFiftyEnergy) {
    for (int energy : {50, 51}) {
        SetUp();
        BattleObject& p = Pilot2(1, 3, 60);
        p.Energy = static_cast<std::int8_t>(energy);
        TargetAt(0, 250);
        RunPilot(2);
        // The target is in the cone and in range both times, so energy alone chooses: 51 gives the
        // special and 50 the normal shot, and the two are not pressed together.
        EXPECT_EQ(p.Controls.Special, energy == 51) << energy;
        EXPECT_EQ(p.Controls.Fire, energy == 50) << energy;
    }
}

TEST_F(Pilot, RearSpecialOfValiantAndVorchaOnly) {
    for (int cls : {6, 8, 1}) {
        SetUp();
        BattleObject& p = Pilot2(cls, 3, 60);
        // Directly behind the pilot, where aimed fire is impossible; a special seen here can only
        // come from the rear rule, which class 1 lacks.
        TargetAt(180, 200);
        RunPilot(2);
        EXPECT_EQ(p.Controls.Special, cls != 1) << "class " << cls;
        EXPECT_FALSE(p.Controls.Fire);
    }
}

TEST_F(Pilot, SpecialWishByClass) {
    struct Case {
        int cls;
        int energy, engine, weapons, rest, timer;
        double units; // to the target, ahead in the fire cone is avoided (bearing 90)
        bool special;
        int restAfter;
    } cases[] = {
        {2, 100, 100, 100, 0, 60, 1000, true, 0},
        {2, 100, 100, 100, 5, 60, 1000, false, 4},
        {4, 100, 100, 100, 0, 60, 1000, true, 0},
        {7, 100, 100, 100, 0, 60, 1000, true, 0},
        {5, 100, 100, 100, 1, 60, 1000, false, 0},
        {3, 100, 96, 96, 0, 60, 1000, false, 0},
        {3, 100, 96, 95, 0, 60, 1000, true, 0},
        {3, 100, 95, 96, 0, 60, 1000, true, 0},
        {9, 100, 100, 100, 0, 60, 300, true, 0}, // squared 90000 is not beyond 90000
        {9, 100, 100, 100, 0, 60, 301, false, 0},
        {9, 100, 100, 100, 2, 60, 100, false, 1},
        {1, 100, 100, 100, 0, 60, 100, false, 0},
        {6, 100, 100, 100, 0, 60, 100, false, 0},
        {8, 100, 100, 100, 0, 60, 100, false, 0},
        {2, 100, 100, 100, 0, 2, 1000, false, 0}, // timer below 3
        {2, 100, 100, 100, 0, 3, 1000, true, 0},
        {2, 9, 100, 100, 0, 60, 1000, false, 999}, // out of energy: a long pause
        {2, 10, 100, 100, 0, 60, 1000, true, 0},
    };
    // The rest counter drops by one each run, and a run that finds it above 0 gives no special
    // even when it reaches 0, as the row with rest 1 shows. Class 3 asks for engine or weapons
    // below 96, and class 9 for a target within 300 units, the limit included.
    for (const Case& c : cases) {
        SetUp();
        BattleObject& p = Pilot2(c.cls, 3, c.timer);
        p.Energy = static_cast<std::int8_t>(c.energy);
        p.Engine = static_cast<std::int8_t>(c.engine);
        p.Weapons = static_cast<std::int8_t>(c.weapons);
        // The pause of 999 after running out of energy does not fit into eight bits, so this field
        // is wider than the gauges.
        p.SpecialRest = static_cast<std::uint16_t>(c.rest);
        p.Heading = 0;
        // At 90 degrees off the nose neither the aimed shot nor the rear special applies, so what
        // remains is the wish of the class itself. Classes 1, 6 and 8 show none here.
        TargetAt(90, c.units);
        RunPilot(2);
        EXPECT_EQ(p.Controls.Special, c.special) << "class " << c.cls << " energy " << c.energy;
        EXPECT_EQ(p.SpecialRest, c.restAfter) << "class " << c.cls << " energy " << c.energy;
    }
}

TEST_F(Pilot, ModesChangeWhenTheTimerRunsOut) {
    struct Case {
        int mode, nextMode, nextTimer;
    } cases[] = {
        {1, 1, 0}, {2, 3, 50}, {3, 4, 10 * 2 + 80}, {4, 3, 50}, {5, 4, 80}, {6, 3, 60},
    };
    for (const Case& c : cases) {
        SetUp();
        // A timer of 1 is counted down to 0 in the coming run, which is the moment the mode
        // changes.
        BattleObject& p = Pilot2(4, c.mode, 1);
        TargetAt(90, 1000);
        RunPilot(2);
        // Dormant mode 1 has no successor and stays with its timer at 0. The timer given on
        // leaving mode 3 depends on the slot: 10 x 2 + 80 = 100 for slot 2.
        EXPECT_EQ(p.PilotMode, c.nextMode) << "from mode " << c.mode;
        EXPECT_EQ(p.PilotTimer, c.nextTimer) << "from mode " << c.mode;
    }
}

TEST_F(Pilot, ModeControls) {
    struct Case {
        int mode, timer;
        bool left, right, thrust, fire, reverse;
    } cases[] = {
        {1, 60, false, false, false, true, false}, // dormant: fire only
        {2, 32, false, false, true, false, false}, // charging, timer 31 after the count
        {2, 16, true, false, true, false, false},  // 15
        {2, 15, false, false, true, false, false}, // 14
        {3, 52, false, false, true, false, false}, // 51: not yet turning
        {3, 51, true, false, true, false, false},  // 50, Y above 0: anticlockwise
        {3, 41, true, false, true, false, false},  // 40
        {3, 40, false, false, true, false, false}, // 39
        {4, 21, false, true, false, false, false}, // target dead ahead: r = 0 < 2
        {4, 22, false, true, true, false, false},  {5, 60, false, false, false, false, true},
        {6, 60, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // The timer is counted down before the mode looks at it, so each row starts one above the
        // value it tests: 21 acts as 20 and gives no thrust in mode 4, while 22 acts as 21 and
        // does.
        BattleObject& p = Pilot2(4, c.mode, c.timer);
        // At 1000 units the target is out of range, so a shot seen here comes from the mode and
        // not from aiming.
        TargetAt(0, 1000);
        RunPilot(2);
        const ControlSet& k = p.Controls;
        EXPECT_EQ(k.TurnLeft, c.left) << "mode " << c.mode << " timer " << c.timer;
        EXPECT_EQ(k.TurnRight, c.right) << "mode " << c.mode << " timer " << c.timer;
        EXPECT_EQ(k.Thrust, c.thrust) << "mode " << c.mode << " timer " << c.timer;
        EXPECT_EQ(k.Fire, c.fire) << "mode " << c.mode << " timer " << c.timer;
        EXPECT_EQ(k.Reverse, c.reverse) << "mode " << c.mode << " timer " << c.timer;
        // Class 4 asks for its special whenever it may, as the table of wishes shows, so a special
        // missing in modes 1, 2 and 6 means that these modes do not ask at all.
        if (c.mode <= 2 || c.mode == 6) {
            EXPECT_FALSE(k.Special) << "mode " << c.mode;
        }
    }
}

TEST_F(Pilot, ModeThreeTurnsClockwiseAboveTheOrigin) {
    // A timer of 46 acts as 45, between the 50 and 40 at which mode 3 is seen turning above.
    BattleObject& p = Pilot2(4, 3, 46);
    p.Y = -10;
    TargetAt(90, 1000);
    RunPilot(2);
    EXPECT_TRUE(p.Controls.TurnRight);
    EXPECT_FALSE(p.Controls.TurnLeft);
}

TEST_F(Pilot, RetreatsFromTheNearestHomeworldOnlyWhileAttacking) {
    struct Case {
        int mode;
        double squared;
        bool retreats;
    } cases[] = {
        {3, 18999, true}, {4, 18999, true}, {3, 19000, false}, {6, 100, false}, {2, 100, false},
    };
    for (const Case& c : cases) {
        SetUp();
        BattleObject& p = Pilot2(4, c.mode, 60);
        TargetAt(90, 1000);
        p.NearestHome = 3;
        // Set after TargetAt so that this value is the one in place when the pilot runs. The limit
        // is strict and squared: 18999 retreats and 19000, about 138 units, does not.
        SquaredDistance[2][HomeworldBase + 3] = c.squared;
        RunPilot(2);
        EXPECT_EQ(p.PilotMode == 5, c.retreats) << "mode " << c.mode << " at " << c.squared;
        // The retreat takes effect in the same run: the timer is at its full 80 and the engine
        // already reverses.
        if (c.retreats) {
            EXPECT_EQ(p.PilotTimer, 80);
            EXPECT_TRUE(p.Controls.Reverse);
        }
    }
}

TEST_F(Pilot, RetreatLastsEightyFramesThenDogfights) {
    BattleObject& p = Pilot2(4, 4, 60);
    TargetAt(90, 1000);
    p.NearestHome = 3;
    SquaredDistance[2][HomeworldBase + 3] = 100;
    RunPilot(2);
    ASSERT_EQ(p.PilotMode, 5);
    // Without this the homeworld would still be within the limit when the pilot returns to mode 4,
    // which is a mode that retreats.
    SquaredDistance[2][HomeworldBase + 3] = 1e6; // backed away
    int frames = 0;
    // The first run above set the timer to 80 without using any of it, so 80 more runs empty it.
    // The bound of 200 ends the loop if the mode never changes.
    while (p.PilotMode == 5 && frames < 200) {
        RunPilot(2);
        ++frames;
    }
    EXPECT_EQ(frames, 80);
    EXPECT_EQ(p.PilotMode, 4);
    EXPECT_EQ(p.PilotTimer, 80);
}

TEST_F(Pilot, NoTargetMeansNoAimButTheModeStillFlies) {
    for (int mode : {3, 4, 5, 6}) {
        SetUp();
        BattleObject& p = Pilot2(2, mode, 60);
        // Zero stands for no target. The ship placed next would draw fire, and in mode 4 a right
        // turn, if the pilot aimed at whatever is in front of it.
        p.Target = 0;
        Ship(1, 1, p.X + 100, p.Y, LocalPlayer); // dead ahead and close, but not the target
        Measure();
        RunPilot(2);
        const ControlSet& k = p.Controls;
        EXPECT_FALSE(k.Fire) << "mode " << mode;
        // With a target dead ahead r would be 0 and mode 4 would turn right, so no turn at all
        // shows that the steering is skipped.
        EXPECT_FALSE(k.TurnLeft || k.TurnRight) << "mode " << mode;
        EXPECT_EQ(k.Thrust, mode != 5) << "mode " << mode;
        EXPECT_EQ(k.Reverse, mode == 5) << "mode " << mode;
        EXPECT_EQ(k.Special, mode != 6) << "mode " << mode; // the cloak wish still counts
        EXPECT_EQ(p.Target, 0);
    }
}

TEST_F(Pilot, LeavingTheChargeTargetsTheNearestOpposingShip) {
    // One-player camps: slot 1 the player, 2 an ally, 3 and 4 hostile ships, 5 the pilot.
    struct Case {
        std::uint8_t controller;
        int target;
    } cases[] = {
        {AlliedPilot, 4},  // nearest hostile ship, never itself
        {HostilePilot, 2}, // nearest of the player's camp
    };
    for (const Case& c : cases) {
        SetUp();
        Ship(1, 1, 5000, 5600, LocalPlayer);
        Ship(2, 5, 5000, 5300, AlliedPilot);
        Ship(3, 4, 5000, 5500, HostilePilot);
        Ship(4, 7, 5000, 5200, HostilePilot);
        BattleObject& p = Ship(5, 4, 5000, 5000, c.controller);
        // Only 10 units away, nearer than any ship, so a search that took in homeworlds would pick
        // it for the allied pilot, to whom it is an opponent.
        Home(1, AlliedHuman).X = 5000; // a homeworld close by is not a ship
        ObjectTable[17].Y = 5010;
        p.PilotMode = 2;
        p.PilotTimer = 1;
        Measure();
        RunPilot(5);
        EXPECT_EQ(p.PilotMode, 3);
        // The pilot in slot 5 is allied in the first case and skips ship 2 at 300 units for ship 4
        // at 200. In the second it is hostile, so ship 4 is of its own camp and ship 2 beats the
        // player at 600.
        EXPECT_EQ(p.Target, c.target) << "controller " << int(c.controller);
    }
}

TEST_F(Pilot, LeavingTheChargeInANetworkGameGoesBySides) {
    BattleState.GameKind = NetworkGame;
    // The retarget frame is 9 x slot, 36 for slot 4. On any other frame a new target can only come
    // from leaving the charge.
    BattleState.FrameCounter = 1;        // not a retarget frame
    Ship(1, 5, 5000, 5100, LocalPlayer); // side 1, same as the pilot
    Ship(2, 2, 5000, 5400, EnemyHuman);  // side 2
    Ship(3, 3, 5000, 5300, AlliedHuman); // side 3
    BattleObject& p = Ship(4, 1, 5000, 5000, AlliedPilot);
    p.PilotMode = 2;
    p.PilotTimer = 1;
    Measure();
    RunPilot(4);
    // Ship 1 is nearest at 100 but on the pilot's side, and ship 3 at 300 beats ship 2 at 400. Its
    // allied controller does not protect it, since sides go by class.
    EXPECT_EQ(p.Target, 3);
}

TEST_F(Pilot, NetworkRetargetOnItsOwnFrameOnly) {
    BattleState.GameKind = NetworkGame;
    Ship(1, 2, 5000, 5400, EnemyHuman);
    Ship(3, 3, 5000, 5100, EnemyHuman);
    BattleObject& p = Ship(2, 1, 5000, 5000, AlliedPilot);
    p.PilotMode = 4;
    p.PilotTimer = 60;
    p.Target = 1;
    Measure();
    BattleState.FrameCounter = 17;
    RunPilot(2);
    // Ship 3 is nearer, 100 against 400, yet the old target is kept until the slot's own frame
    // comes.
    EXPECT_EQ(p.Target, 1);
    BattleState.FrameCounter = 18; // 9 x slot 2
    RunPilot(2);
    EXPECT_EQ(p.Target, 3);
}

TEST_F(Pilot, NetworkRetargetFindingNoneLeavesNoTarget) {
    BattleState.GameKind = NetworkGame;
    BattleState.FrameCounter = 9;
    Ship(2, 5, 5000, 5100, AlliedHuman); // same side as the pilot
    BattleObject& p = Ship(1, 1, 5000, 5000, AlliedPilot);
    p.PilotMode = 3;
    p.PilotTimer = 60;
    // Starts with a ship of its own side as target, so the 0 below proves that a search without a
    // result clears the old choice.
    p.Target = 2;
    Measure();
    RunPilot(1);
    EXPECT_EQ(p.Target, 0);
    EXPECT_FALSE(p.Controls.Fire);
}

} // namespace
