// Ship motion: the limits by engine condition, the heading wrap and the spin after a hit.
#include <gtest/gtest.h>

#include "battle/state/state.h"
#include "battle/steps/motion.h"
#include "melee_fixture.h"

namespace {

BattleObject& Ship() {
    return ObjectTable[1];
}

// Replaces the whole control set, so keys of an earlier call are released. The values go in by
// position, and the two fixed at false are controls that these tests do not press.
void Hold(bool left, bool right, bool thrust, bool reverse) {
    Ship().Controls = ControlSet{left, right, thrust, false, reverse, false};
}

class Motion : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearBattle();
        PlaceShip(1, 1, LocalPlayer, 1000, 1000, 0);
    }
};

TEST_F(Motion, LimitsFollowTheEngine) {
    struct Case {
        int Engine, Top, Reverse, Turn;
    };
    // The numbers fit limits that shrink with the engine and drop fractions: top 30 x 17 / 100 + 1
    // = 6, reverse 20 x 17 / 100 = 3, turn 6 x 17 / 100 + 1 = 2. A dead engine still leaves a
    // forward speed and a turn rate of 1.
    for (const Case c : {Case{100, 31, -20, 7}, Case{50, 16, -10, 4}, Case{17, 6, -3, 2}, Case{0, 1, 0, 1}}) {
        Ship().Engine = static_cast<std::int8_t>(c.Engine);
        Ship().Speed = 0;
        Ship().TurnRate = 0;
        Hold(false, true, true, false);
        for (int f = 0; f < 40; ++f) MoveShip(1);
        EXPECT_EQ(Ship().Speed, c.Top) << c.Engine;
        EXPECT_EQ(Ship().TurnRate, c.Turn) << c.Engine;
        Hold(true, false, false, true);
        // Twice as many frames as before, because the ship must first lose its forward speed and
        // then build up the reverse.
        for (int f = 0; f < 80; ++f) MoveShip(1);
        EXPECT_EQ(Ship().Speed, c.Reverse) << c.Engine;
        EXPECT_EQ(Ship().TurnRate, -c.Turn) << c.Engine;
    }
}

TEST_F(Motion, ThrustAndReverseTogetherKeepSpeedAndReleaseStopsInSteps) {
    Ship().Speed = 12;
    Hold(false, false, true, true);
    MoveShip(1);
    EXPECT_EQ(Ship().Speed, 12);
    Ship().Speed = 31;
    Hold(false, false, false, false);
    int frames = 0;
    while (Ship().Speed != 0) MoveShip(1), ++frames;
    // Released controls cost one unit of speed a frame, from either direction, and the speed comes
    // to rest at exactly 0.
    EXPECT_EQ(frames, 31);
    Ship().Speed = -20;
    frames = 0;
    while (Ship().Speed != 0) MoveShip(1), ++frames;
    EXPECT_EQ(frames, 20);
}

TEST_F(Motion, HeadingWrapsBothWays) {
    struct Case {
        int Heading, Rate;
        bool Left, Right;
        int Expect;
    };
    // A held key first brings the rate to its limit of 7; a free rate first decays by one.
    for (const Case c :
         {Case{358, 6, false, true, 5}, Case{3, -6, true, false, 356}, Case{359, 2, false, false, 0}}) {
        // Headings stay within 0 to 359: 358 + 7 = 365 becomes 5, 3 - 7 = -4 becomes 356, and 359
        // + 1 = 360 becomes 0.
        Ship().Heading = static_cast<std::int16_t>(c.Heading);
        Ship().TurnRate = static_cast<std::int16_t>(c.Rate);
        Hold(c.Left, c.Right, false, false);
        MoveShip(1);
        EXPECT_EQ(Ship().Heading, c.Expect) << c.Heading << " " << c.Rate;
    }
}

TEST_F(Motion, SpinOfAHitDecaysBeforeItTurns) {
    Ship().Heading = 100;
    Ship().TurnRate = 10;
    Hold(false, false, false, false);
    int expect = 100;
    // The rate drops before it is added, so the first frame turns by 9 and not by 10: 109, 117,
    // 124, 130.
    for (int step : {9, 8, 7, 6}) {
        MoveShip(1);
        expect += step;
        EXPECT_EQ(Ship().TurnRate, step);
        EXPECT_EQ(Ship().Heading, expect);
    }
    // Holding a key cuts a spin back to the limit at once.
    Ship().TurnRate = -10;
    Hold(true, false, false, false);
    MoveShip(1);
    EXPECT_EQ(Ship().TurnRate, -7);
}

TEST_F(Motion, MovesAlongTheTableAndCoolsOnlyWithWeapons) {
    Ship().Heading = 90;
    Ship().Speed = 30;
    Ship().FireDelay = 5;
    Hold(false, false, true, false);
    MoveShip(1);
    // Thrust acts before the move, so the step uses speed 31 and not 30: 500 is the table's sine
    // at 90, and 500 x 0.0004 x 31 = 6.2 units down.
    EXPECT_DOUBLE_EQ(Ship().Y, 1000 + 500 * 0.0004 * 31);
    EXPECT_DOUBLE_EQ(Ship().X, 1000);
    EXPECT_EQ(Ship().FireDelay, 4);
    // With the weapons at 0 the fire delay stops counting and stays at 4.
    Ship().Weapons = 0;
    MoveShip(1);
    EXPECT_EQ(Ship().FireDelay, 4);
}

} // namespace
