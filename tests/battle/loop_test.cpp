// The camera step and the battle's end conditions.
#include <gtest/gtest.h>

#include "battle/loop.h"
#include "battle/state/state.h"
#include "battle/view/camera.h"
#include "melee_fixture.h"

namespace {

// Both ships start on the same spot with slot 1 targeting slot 2. TargetAt moves only slot 2 and
// then runs one camera step. Nothing is reset between calls, so the zoom and camera of one step
// carry into the next within a test.
class Camera : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearBattle();
        PlaceShip(1, 1, LocalPlayer, 5000, 4000, 0);
        PlaceShip(2, 2, HostilePilot, 5000, 4000, 0);
        ObjectTable[1].Target = 2;
    }
    void TargetAt(double dx, double dy) {
        ObjectTable[2].X = 5000 + dx;
        ObjectTable[2].Y = 4000 + dy;
        CameraStep();
    }
};

// The order of the steps matters, since each starts from the zoom the last one left. At 260 across
// the zoom stays 2 because 261 came before it, and only 259 brings it back to 1. The zoom also
// climbs one level per step: the first 561 gives 2, the second 4.
TEST_F(Camera, ZoomHysteresis) {
    struct Step {
        double Dx, Dy;
        int Zoom;
    };
    const Step steps[] = {{200, 0, 1}, {261, 0, 2}, {260, 0, 2}, {259, 0, 1}, {0, 141, 2},
                          {0, 140, 2}, {0, 139, 1}, {561, 0, 2}, {561, 0, 4}, {559, 0, 2}};
    for (const Step& s : steps) {
        TargetAt(s.Dx, s.Dy);
        EXPECT_EQ(BattleState.Zoom, s.Zoom) << s.Dx << "," << s.Dy;
    }
}

TEST_F(Camera, CentresOnTheMidpointSnappedToTheZoom) {
    TargetAt(101, 51);
    EXPECT_EQ(BattleState.CameraX, (10101 / 2) - 160);
    EXPECT_EQ(BattleState.CameraY, (8051 / 2) - 100);
    TargetAt(301, 1);
    EXPECT_EQ(BattleState.Zoom, 2);
    // 10301 / 2 is 5150, less half a view of 320 at zoom 2, which gives 4830.
    EXPECT_EQ(BattleState.CameraX, ((10301 / 2 - 320) / 2) * 2);
    EXPECT_EQ(BattleState.PrevCameraX, (10101 / 2) - 160);
}

TEST_F(Camera, FarTargetCentresWithinReachOfTheLocalShip) {
    // Starting at 4 is needed because a single step from zoom 1 would only reach 2.
    BattleState.Zoom = 4;
    TargetAt(2000, -900);
    EXPECT_EQ(BattleState.Zoom, 4);
    // The plain midpoint would lie 1000 across and 450 up. The centre stops at 600 and 350 from
    // the local ship, so Y is 3250, snapped down to 3248.
    EXPECT_EQ(BattleState.CameraX, (5000 + 600) - 640);
    EXPECT_EQ(BattleState.CameraY, ((4000 - 350) - 400) / 4 * 4); // snapped to the zoom
}

TEST_F(Camera, FarShipsOnOneKeyboardAreTurnedAbout) {
    BattleState.GameKind = TwoPlayersOneKeyboard;
    BattleState.Zoom = 4;
    ObjectTable[1].Speed = 5;
    ObjectTable[1].Heading = 270;
    ObjectTable[2].Heading = 10;
    TargetAt(1300, 0);
    // Half a turn: 270 + 180 wraps to 90.
    EXPECT_EQ(ObjectTable[1].Heading, 90);
    EXPECT_EQ(ObjectTable[2].Heading, 10); // not moving
}

TEST_F(Camera, NoTargetCentresOnTheLocalShipAndDistancesAreSymmetric) {
    ObjectTable[1].Target = 0;
    ObjectTable[2].X = 5300;
    CameraStep();
    // A midpoint would have put the centre at 5150, so this shows that slot 2 is ignored.
    EXPECT_EQ(BattleState.CameraX, 5000 - 160);
    EXPECT_EQ(BattleState.CameraY, 4000 - 100);
    EXPECT_DOUBLE_EQ(SquaredDistance[1][2], 90000);
    EXPECT_DOUBLE_EQ(SquaredDistance[2][1], 90000);
}

TEST(BattleEnd, ConditionsOfStepEighteen) {
    struct Case {
        const char* Name;
        int Kind, Mission, EnemyWorld;
        bool WorldStands, LocalAlive;
        int Enemies;
        bool Continues;
    };
    // A fallen homeworld ends the battle only under mission 1 in a one-player game; the first and
    // last rows have it gone and still continue.
    const Case cases[] = {
        {"fighting", OnePlayer, 0, 3, false, true, 2, true},
        {"no enemies left", OnePlayer, 0, 3, true, true, 0, false},
        {"local ship removed", NetworkGame, 0, 0, true, false, 3, false},
        {"mission 1, world gone", OnePlayer, 1, 3, false, true, 2, false},
        {"mission 1, world stands", OnePlayer, 1, 3, true, true, 2, true},
        {"mission 1 without a world", OnePlayer, 1, 0, false, true, 2, true},
        {"mission bytes left from a level", TwoPlayersOneKeyboard, 1, 3, false, true, 1, true},
    };
    for (const Case& c : cases) {
        ClearBattle();
        BattleState.GameKind = static_cast<std::uint8_t>(c.Kind);
        BattleState.MissionKind = static_cast<std::uint8_t>(c.Mission);
        BattleState.EnemyHomeworld = static_cast<std::uint8_t>(c.EnemyWorld);
        BattleState.EnemiesLeft = static_cast<std::int16_t>(c.Enemies);
        // World 3 is slot 19, as homeworlds follow the sixteen ship slots.
        ObjectTable[HomeworldBase + 3].Class = c.WorldStands ? 3 : 0;
        ObjectTable[16].Class = 6; // slot 16 must never be read as a homeworld
        if (c.LocalAlive) PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
        EXPECT_EQ(BattleContinues(), c.Continues) << c.Name;
    }
}

TEST(BattleEnd, RunBattleStopsAfterTheFrameTheLastEnemyIsRemoved) {
    ClearBattle();
    BattleState.GameKind = OnePlayer;
    BattleState.EnemiesLeft = 1;
    PlaceShip(1, 1, LocalPlayer, 200, 200, 0);
    PlaceShip(2, 2, HostilePilot, 900, 200, 0);
    ObjectTable[25].Class = 5;
    ObjectTable[1].Target = 2;
    ObjectTable[2].Hull = ObjectTable[2].Weapons = ObjectTable[2].Engine = 0;
    // The timer loses one a frame, so slot 2 is removed in frame 30, which takes EnemiesLeft from
    // 1 to 0 and lets RunBattle return.
    ObjectTable[2].DeathTimer = 30;
    RunBattle();
    EXPECT_EQ(BattleState.FrameCounter, 30);
    EXPECT_EQ(BattleState.EnemiesLeft, 0);
}

} // namespace
