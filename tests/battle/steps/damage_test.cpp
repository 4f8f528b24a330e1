// Damage, deaths, respawn, removal, retargeting and regeneration.
#include <gtest/gtest.h>

#include "battle/loop.h"
#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "battle/steps/targeting.h"
#include "melee_fixture.h"

namespace {

// Starts each test from a cleared battle. Loops inside a test do not clear it again, so each round
// sets by hand what it depends on.
class Damage : public ::testing::Test {
  protected:
    void SetUp() override { ClearBattle(); }
    BattleObject& S(int i) { return ObjectTable[i]; }
};

TEST_F(Damage, HullFirstThenSystemsByTurns) {
    struct Case {
        int Hull, Weapons, Engine, Frame, D;
        int ExpectHull, ExpectWeapons, ExpectEngine;
    };
    const Case cases[] = {
        {10, 100, 100, 0, 15, 0, 100, 100}, // the hull stops at 0
        {0, 100, 100, 0, 15, 0, 85, 100},   // even frame: weapons
        {0, 100, 100, 1, 15, 0, 100, 85},   // odd frame: engine
        {0, 0, 100, 0, 15, 0, 0, 85},       // weapons gone: engine on every frame
        {0, 100, 0, 1, 15, 0, 85, 0},       // engine gone: weapons on every frame
        {0, 10, 40, 0, 15, 0, 0, 40},       // a system stops at 0
    };
    for (const Case& c : cases) {
        PlaceShip(2, 2, HostilePilot, 0, 0, 0);
        PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
        S(2).Hull = static_cast<std::int8_t>(c.Hull);
        S(2).Weapons = static_cast<std::int8_t>(c.Weapons);
        S(2).Engine = static_cast<std::int8_t>(c.Engine);
        BattleState.FrameCounter = static_cast<std::uint16_t>(c.Frame);
        // A hull above 0 takes the whole hit and the excess is lost: 10 - 15 stops at 0 and both
        // systems keep their 100.
        DamageShip(2, 1, c.D);
        EXPECT_EQ(S(2).Hull, c.ExpectHull);
        EXPECT_EQ(S(2).Weapons, c.ExpectWeapons);
        EXPECT_EQ(S(2).Engine, c.ExpectEngine);
        // One gauge above 0 keeps the ship alive, so a hull at 0 does not start a death by itself.
        EXPECT_EQ(S(2).DeathTimer, 0);
    }
}

TEST_F(Damage, KillStartsDyingCreditsAndAnnouncesOnlyOnTheNetwork) {
    for (int kind : {int(OnePlayer), int(NetworkGame)}) {
        BattleState.GameKind = static_cast<std::uint8_t>(kind);
        // Emptied in each round, so that the one-player round can prove that no text was written.
        BattleState.MessageLine = "";
        PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
        PlaceShip(2, 2, HostilePilot, 0, 0, 0);
        S(1).Name = "Picard";
        S(1).Kills = 2;
        S(2).Name = "Tomalak";
        S(2).Kills = 1;
        // Hull and weapons are gone and the frame is odd, so the hit of 15 takes the engine from
        // 15 to 0 and with it the last gauge.
        S(2).Hull = 0;
        S(2).Weapons = 0;
        S(2).Engine = 15;
        BattleState.FrameCounter = 1;
        DamageShip(2, 1, 15);
        EXPECT_EQ(S(2).DeathTimer, 30);
        EXPECT_EQ(S(1).Kills, 3);
        if (kind == NetworkGame) {
            // The kill is counted before the text is built: the count goes from 2 to 3 and the
            // line already says 3.
            EXPECT_EQ(BattleState.MessageLine, "Picard(3 kills) killed Tomalak(1 kills)");
            EXPECT_EQ(BattleState.MessageSender, 0);
            EXPECT_EQ(BattleState.MessageTimer, 100);
        } else {
            EXPECT_EQ(BattleState.MessageLine, "");
        }
    }
}

TEST_F(Damage, ProjectileHitPreludes) {
    PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
    for (int i : {2, 3, 4}) PlaceShip(i, 2, HostilePilot, 0, 0, 0);
    S(2).PilotMode = S(4).PilotMode = 1;
    S(3).PilotMode = 3;
    ProjectileHitShip(2, 1); // one dormant ship hit wakes every dormant ship
    for (int i : {2, 4}) {
        EXPECT_EQ(S(i).PilotMode, 2);
        EXPECT_EQ(S(i).PilotTimer, 30);
        EXPECT_EQ(S(i).Speed, 100);
        EXPECT_EQ(S(i).TurnRate, -5);
    }
    EXPECT_EQ(S(3).PilotMode, 3);
    // Lowered first so that the refill shows: 40 becomes 100 and the hit of 15 leaves 85. Without
    // the refill it would be 25.
    S(4).Hull = 40;
    ProjectileHitShip(4, 1); // charging: refilled, then hit
    EXPECT_EQ(S(4).Hull, 85);
    // In mode 3 the hit sets the ship spinning, and the parity of the frame picks the direction:
    // -10 on frame 6, 10 on frame 7.
    for (int frame : {6, 7}) {
        BattleState.FrameCounter = static_cast<std::uint16_t>(frame);
        ProjectileHitShip(3, 1);
        EXPECT_EQ(S(3).TurnRate, frame % 2 == 0 ? -10 : 10);
    }
}

TEST_F(Damage, HomeworldMessagesAndDeath) {
    const int o = HomeworldBase + 3;
    S(o).Class = 3;
    S(o).Hull = 100;
    // A hit costs a homeworld one point. The call goes by the hull found before it: 100 gives the
    // Mayday, 10 the major damage, and 1 falls to 0 and starts the death timer.
    ProjectileHitHomeworld(3);
    EXPECT_EQ(BattleState.MessageLine, "Mayday, We're under attack!");
    EXPECT_EQ(BattleState.MessageSender, o);
    BattleState.MessageLine = "";
    ProjectileHitHomeworld(3); // finds 99: no second call
    EXPECT_EQ(BattleState.MessageLine, "");
    S(o).Hull = 10;
    ProjectileHitHomeworld(3);
    EXPECT_EQ(BattleState.MessageLine, "Major damage, We require assistance!");
    S(o).Hull = 1;
    ProjectileHitHomeworld(3);
    EXPECT_EQ(S(o).Hull, 0);
    EXPECT_EQ(S(o).DeathTimer, 30);

    // Two ships hunt the world; each frame of its death they look again and may keep it.
    BattleState.GameKind = OnePlayer;
    BattleState.MissionKind = 2;
    BattleState.EnemiesLeft = 4;
    PlaceShip(1, 1, LocalPlayer, 9000, 7000, 0);
    PlaceShip(2, 2, HostilePilot, 9500, 7000, 0);
    S(1).Target = o;
    S(o).Controller = HostilePilot;
    // The table holds squares: the world is 1000 units away and ship 2 is 2000, so the world wins
    // for as long as it is a candidate.
    SquaredDistance[1][o] = 1e6;
    SquaredDistance[1][2] = 4e6;
    HomeworldDeaths();
    EXPECT_EQ(BattleState.MessageLine, "arrrrhhhh!, crackle.... (signal lost)");
    EXPECT_EQ(BattleState.MessageTimer, 30);
    EXPECT_EQ(S(1).Target, o);
    // The call above was the first frame, so these 29 make up the 30 of the death timer.
    for (int f = 2; f <= 30; ++f) HomeworldDeaths();
    EXPECT_EQ(S(o).Class, 0);
    EXPECT_EQ(S(o).Controller, Absent);
    EXPECT_EQ(BattleState.EnemiesLeft, 0); // the mission of kind 2 is won
    // The fallen world is no longer a candidate, so the hunter moves on to ship 2 although it is
    // farther away.
    EXPECT_EQ(S(1).Target, 2);
}

TEST_F(Damage, RespawnInLinkedGamesRemovalOtherwise) {
    for (int kind : {int(NetworkGame), int(OnePlayer)}) {
        BattleState.GameKind = static_cast<std::uint8_t>(kind);
        BattleState.EnemiesLeft = 2;
        // The homeworld stands in both rounds, so the game kind alone decides between return and
        // removal.
        S(HomeworldBase + 2).Class = 2;
        S(HomeworldBase + 2).Hull = 50;
        PlaceShip(2, 2, HostilePilot, 300, 300, 40);
        S(2).Hull = S(2).Weapons = S(2).Engine = 0;
        // A timer of 2 leaves one frame as a wreck, 2 to 1 with a spin of 2 degrees, and a second
        // frame that ends the death.
        S(2).DeathTimer = 2;
        ShipDeathStep(2);
        EXPECT_EQ(S(2).DeathTimer, 1);
        EXPECT_EQ(S(2).Heading, 42); // the wreck spins
        ShipDeathStep(2);
        if (kind == NetworkGame) {
            EXPECT_EQ(S(2).Class, 2);
            EXPECT_EQ(S(2).Heading, 23); // slot 2: 22.5 rounded
            // The tables are scaled by 500, so this is the point 100 units from (11000, 3000)
            // along heading 23, the way the ship also faces.
            EXPECT_DOUBLE_EQ(S(2).X, 11000 + CosTable(23) * 100 / 500.0);
            EXPECT_DOUBLE_EQ(S(2).Y, 3000 + SinTable(23) * 100 / 500.0);
            EXPECT_EQ(S(2).PilotMode, 6);
            EXPECT_EQ(S(2).PilotTimer, 50);
            EXPECT_EQ(S(2).Target, HomeworldBase + 2);
            // Four gauges of 100 each: the ship comes back fully restored.
            EXPECT_EQ(S(2).Hull + S(2).Engine + S(2).Weapons + S(2).Energy, 400);
            EXPECT_EQ(BattleState.EnemiesLeft, 2);
        } else {
            EXPECT_EQ(S(2).Class, 0);
            EXPECT_EQ(S(2).Controller, Absent);
            EXPECT_EQ(BattleState.EnemiesLeft, 1);
        }
    }
}

TEST_F(Damage, AlliedRemovalDoesNotCountAndAWonLevelStaysWon) {
    BattleState.GameKind = OnePlayer;
    struct Case {
        int Controller, Before, After;
    };
    // An ally's removal leaves the count at 2 and a hostile's takes it to 1. A count already at 0
    // must not go to -1.
    for (const Case c : {Case{AlliedPilot, 2, 2}, Case{HostilePilot, 2, 1}, Case{HostilePilot, 0, 0}}) {
        BattleState.EnemiesLeft = static_cast<std::int16_t>(c.Before);
        PlaceShip(3, 4, c.Controller, 0, 0, 0);
        S(3).Hull = S(3).Weapons = S(3).Engine = 0;
        S(3).DeathTimer = 1;
        ShipDeathStep(3);
        EXPECT_EQ(BattleState.EnemiesLeft, c.After);
    }
}

TEST_F(Damage, HomeworldFallingInTheFrameAHostileIsRemovedWinsTheLevel) {
    BattleState.GameKind = OnePlayer;
    BattleState.MissionKind = 2;
    BattleState.EnemyHomeworld = 4;
    BattleState.EnemiesLeft = 1;
    PlaceShip(1, 1, LocalPlayer, 200, 200, 0);
    PlaceShip(2, 4, HostilePilot, 900, 200, 0);
    S(2).Hull = S(2).Weapons = S(2).Engine = 0;
    S(2).DeathTimer = 1;
    S(1).Target = 2;
    const int o = HomeworldBase + 4;
    S(o).Class = 4;
    S(o).Controller = HostilePilot;
    S(o).Hull = 0;
    S(o).DeathTimer = 1;
    // Both death timers stand at 1, so the fall of the world and the removal of the ship meet in
    // this frame. The fall sets the count to 0 and the removal takes one off; whichever comes
    // first, the count must end at 0 and not at -1.
    RunBattleFrame();
    EXPECT_EQ(S(o).Class, 0);
    EXPECT_EQ(S(2).Class, 0);
    EXPECT_EQ(BattleState.EnemiesLeft, 0);
    EXPECT_FALSE(BattleContinues());
}

TEST_F(Damage, CollisionsWreckWithoutCredit) {
    S(17).Class = 1;
    S(17).Hull = 100;
    PlaceShip(1, 1, LocalPlayer, 7000 + 54, 2500, 0);      // 54^2 = 2916 < 3000
    PlaceShip(2, 2, HostilePilot, 7000 + 55, 2500 + 5, 0); // 3050: outside
    // The asteroid is in every battle; its distance of the frame before is what the walk
    // compares with first.
    S(25).Class = 5;
    SquaredDistance[1][25] = SquaredDistance[2][25] = 1e9;
    HomeworldOrbitAndNearest();
    EXPECT_EQ(S(1).NearestHome, 1);
    EXPECT_EQ(S(1).DeathTimer, 30);
    // A collision empties the three gauges at once and starts the full death timer, without the
    // stages that DamageShip goes through.
    EXPECT_EQ(S(1).Hull + S(1).Weapons + S(1).Engine, 0);
    EXPECT_EQ(S(2).DeathTimer, 0);
    // All slots are checked, because a collision has no shooter and the other side must not gain a
    // kill from it.
    for (int i = 1; i <= ShipSlots; ++i) EXPECT_EQ(S(i).Kills, 0);
}

TEST_F(Damage, AsteroidCirclesDs9EveryFrame) {
    // One call with the counter at 90 has to give the exact point, with no run-up of earlier
    // frames.
    BattleState.FrameCounter = 90;
    HomeworldOrbitAndNearest();
    EXPECT_EQ(S(25).X, 7000);
    EXPECT_EQ(S(25).Y, 5500);
}

TEST_F(Damage, NearestTiesGoToTheLowestIndexButTheLastCandidateKeepsItsTie) {
    struct Case {
        std::vector<std::pair<int, double>> Candidates; // object, distance from slot 1
        int Expect;
    };
    const Case cases[] = {
        {{{3, 500}, {5, 200}, {9, 900}}, 5},
        {{{3, 200}, {5, 200}, {9, 900}}, 3}, // tie: lower index
        {{{3, 200}, {5, 300}, {9, 200}}, 9}, // tie with the last: it stays
        {{{20, 10}}, 20},
        {{}, 0},
    };
    for (const Case& c : cases) {
        CandidateSet set;
        for (auto [j, d] : c.Candidates) {
            set[j] = true;
            // The plain distance can stand in for its square because only the order counts. Values
            // of earlier cases stay in the table, so NearestCandidate has to look at members of
            // the set alone.
            SquaredDistance[1][j] = d;
        }
        // The results fit a search that starts with the last candidate as the best and walks up
        // from the lowest index, replacing it only by a strictly smaller distance. In the third
        // case 200 at object 3 does not beat 200 at object 9. An empty set gives 0, no target.
        EXPECT_EQ(NearestCandidate(1, set), c.Expect);
    }
}

TEST_F(Damage, RetargetingFollowsCampsOrSides) {
    // One player: the player's camp against everything of camp B, homeworlds included.
    BattleState.GameKind = OnePlayer;
    PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
    PlaceShip(2, 5, AlliedPilot, 10, 0, 0);
    PlaceShip(3, 2, HostilePilot, 500, 0, 0);
    S(17).Class = 1;
    S(17).Controller = AlliedHuman;
    for (int j = 1; j <= Objects; ++j) SquaredDistance[1][j] = SquaredDistance[2][j] = 1e6;
    // The ally is by far the nearest but belongs to the player's own camp, so the choice is
    // between the world at 40000 and the hostile ship at 250000.
    SquaredDistance[1][2] = 100;
    SquaredDistance[1][3] = 250000;
    SquaredDistance[1][17] = 40000;
    ChooseNewTarget(1);
    EXPECT_EQ(S(1).Target, 17); // the own homeworld is camp B
    // Ship 3 is in camp B together with world 17, which leaves it the two ships of the player's
    // camp: 250000 beats 300000.
    SquaredDistance[3][1] = 250000;
    SquaredDistance[3][2] = 300000;
    ChooseNewTarget(3);
    EXPECT_EQ(S(3).Target, 1);

    // Network: sides of the classes; classes 1 and 5 fly together.
    BattleState.GameKind = NetworkGame;
    // The hostile controller would make ship 2 the nearest enemy at 100, but its class 5 shares a
    // side with class 1. World 17, of class 1, drops out too, which leaves ship 3.
    S(2).Controller = HostilePilot;
    ChooseNewTarget(1);
    EXPECT_EQ(S(1).Target, 3);
}

TEST_F(Damage, Regeneration) {
    PlaceShip(1, 1, LocalPlayer, 0, 0, 0);
    S(1).Hull = 50;
    S(1).Energy = 99;
    S(20).Hull = 0;
    S(21).Hull = 99;
    BattleState.FrameCounter = 20;
    Regenerate();
    EXPECT_EQ(S(1).Hull, 51);
    EXPECT_EQ(S(1).Energy, 100);
    EXPECT_EQ(S(20).Hull, 0); // a hull at 0 stays there
    EXPECT_EQ(S(21).Hull, 100);
    // Ships gain a point on frame 10 as well as on frame 20, and energy already at 100 is held
    // there.
    BattleState.FrameCounter = 10;
    Regenerate();
    EXPECT_EQ(S(1).Hull, 52);
    EXPECT_EQ(S(1).Energy, 100);
}

} // namespace
