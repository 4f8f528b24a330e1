/*
 * Lays out battles of each kind (one player, shared keyboard, serial, network) and checks the
 * object table that results, and also tests the level file reader. The usual path sets GameKind,
 * LocalSlot and the players' classes, then calls CommonStart, the layout for that kind and, where
 * the finishing steps matter, CommonEnd and ClearBattleHistory. One-player layouts get their ships
 * from a LevelRecord decoded from bytes; the others take the classes already in slots 1 and up. In
 * the table, slots 1 to 16 are ships, 16 + h is homeworld h, and 25 is the asteroid. These tables
 * are global and outlive a test, so leftovers must be cleared or overwritten.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/shipimages.h"
#include "services/settings.h"
#include "setup_fixture.h"

namespace {

// A level with the player, three computer ships (two hostile, one allied) and leftovers in
// the slots past N that must stay empty.
LevelBytes MixedLevel() {
    LevelBytes l;
    l.Line(1, "Guard %1 space");
    // Five text lines of 101 bytes fill bytes 0 to 504, so 505 is the next field: the number of
    // computer ships. Slot 1 is the player, so 3 computer ships take slots 2 to 4 and slot 5 below
    // must be ignored.
    l.b[505] = 3;
    l.b[506] = 4;
    l.Ship(1, 1, 7000, 3000, 270);
    l.Ship(2, 2, 8000, 3000, 90);
    l.Ship(3, 5, 7100, 3100, 0, false);
    l.Ship(4, 7, 8100, 3200, 180);
    l.Ship(5, 8, 9000, 9000, 0); // beyond N
    // The last heading, slot 16's, ends at byte 665 + 2 * 16 = 697. Byte 698 then holds the enemy
    // homeworld, with 0 for none, and 699 the mission kind.
    l.b[698] = 2;
    l.b[699] = 1;
    l.b[700] = 1;
    return l;
}

// The layout has to stand between the two shared steps, and ClearBattleHistory comes last, the
// same order that the history test below uses for a network battle.
void OnePlayerSetUp(const LevelRecord& r) {
    BattleState.GameKind = OnePlayer;
    BattleState.LocalSlot = 1;
    CommonStart();
    LayOutOnePlayerLevel(r);
    CommonEnd();
    ClearBattleHistory();
}

} // namespace

TEST(SetUpOnePlayer, PlacesOnlyTheRecordsShipsWithControllersAndTargets) {
    BuildTrigTables();
    PlaceHomeworlds();
    Settings.ShipName[4] = "Krell";
    OnePlayerSetUp(MixedLevel().Record());

    EXPECT_EQ(ObjectTable[1].Class, 1);
    EXPECT_EQ(ObjectTable[1].Controller, LocalPlayer);
    EXPECT_EQ(ObjectTable[1].Name, "Player 1");
    EXPECT_EQ(ObjectTable[2].Controller, HostilePilot);
    EXPECT_EQ(ObjectTable[3].Controller, AlliedPilot);
    EXPECT_EQ(ObjectTable[4].Controller, HostilePilot);
    // Slot 5 has a class byte of 8 in the record, so this fails if the layout goes by the class
    // bytes instead of the count.
    for (int s = 5; s <= 16; ++s) {
        EXPECT_EQ(ObjectTable[s].Class, 0) << s;
        EXPECT_EQ(ObjectTable[s].Controller, Absent) << s;
    }
    EXPECT_EQ(ObjectTable[2].Name, Settings.ShipName[2] + " 2");
    EXPECT_EQ(ObjectTable[2].PilotMode, 4);
    EXPECT_EQ(ObjectTable[2].PilotTimer, 50);
    EXPECT_DOUBLE_EQ(ObjectTable[4].X, 8100);
    EXPECT_EQ(ObjectTable[4].Heading, 180);
    // Hostile ships go for the player, the ally for the last hostile ship, the player for the
    // last hostile ship too.
    EXPECT_EQ(ObjectTable[2].Target, 1);
    EXPECT_EQ(ObjectTable[4].Target, 1);
    EXPECT_EQ(ObjectTable[3].Target, 4);
    EXPECT_EQ(ObjectTable[1].Target, 4);
    EXPECT_EQ(BattleState.EnemiesLeft, 2);
    // The enemy homeworld is on the map, hostile; the player's own homeworld is allied.
    EXPECT_EQ(ObjectTable[18].Class, 2);
    EXPECT_EQ(ObjectTable[18].Controller, HostilePilot);
    EXPECT_EQ(ObjectTable[17].Controller, AlliedHuman);
    EXPECT_EQ(ObjectTable[25].Class, 5);
    EXPECT_EQ(BattleState.MissionKind, 1);
    // Classes 1, 2, 5 and 7 belong to the ships placed. Class 8 appears only in the ignored slot
    // 5, so it must not be marked as taking part.
    EXPECT_TRUE(InBattle[1] && InBattle[2] && InBattle[5] && InBattle[7]);
    EXPECT_FALSE(InBattle[8]);
}

TEST(SetUpOnePlayer, AllAlliesLevelStartsWon) {
    BuildTrigTables();
    PlaceHomeworlds();
    LevelBytes l;
    // Both computer ships are allied and byte 698 stays 0, so nothing hostile is left to count or
    // to target; target 0 stands for none.
    l.b[505] = 2;
    l.Ship(1, 1, 7000, 3000, 0);
    l.Ship(2, 5, 7100, 3000, 0, false);
    l.Ship(3, 6, 7200, 3000, 0, false);
    OnePlayerSetUp(l.Record());
    EXPECT_EQ(BattleState.EnemiesLeft, 0);
    EXPECT_EQ(ObjectTable[1].Target, 0);
    // With nothing to aim at, the view holds the player's ship.
    EXPECT_EQ(BattleState.CameraX, 7000 - 160);
    EXPECT_EQ(BattleState.CameraY, 3000 - 100);
}

TEST(SetUpOnePlayer, NoEnemyHomeworldPlacesNone) {
    BuildTrigTables();
    PlaceHomeworlds();
    LevelBytes l = MixedLevel();
    l.b[698] = 0;
    // Homeworld h lives at object 16 + h, so h = 0 would land on object 16, which is a ship slot.
    // Filling that slot's class byte makes such a mix-up show.
    l.Ship(16, 3, 0, 0, 0); // a class byte of slot 16 that must not turn into a homeworld
    OnePlayerSetUp(l.Record());
    // The range includes object 17, the homeworld of the player's own class 1: with homeworld 0 in
    // the record that one stays off the map too.
    for (int o = 17; o <= 24; ++o) EXPECT_EQ(ObjectTable[o].Class, 0) << o;
    EXPECT_EQ(ObjectTable[16].Class, 0);
    EXPECT_EQ(ObjectTable[25].Class, 5);
}

TEST(LevelReader, RefusesWhatCannotBePlayed) {
    const std::string path = ::testing::TempDir() + "levels_test.dat";
    struct Case {
        const char* what;
        int level;
        int ships;
        int slotTwoClass;
        int homeworld;
        std::size_t cut;
        bool missing;
        bool ok;
    };
    // Each file has two records, so level 3 asks for one too many, and a cut of 1 leaves level 2 a
    // byte short. Fifteen is the most computer ships that fit, since slot 1 is the player's: 1 +
    // 15 = 16.
    const Case cases[] = {
        {"a good level", 2, 3, 4, 2, 0, false, true},
        {"homeworld 0 is none", 2, 3, 4, 0, 0, false, true},
        {"fifteen ships fill the slots", 2, 15, 4, 2, 0, false, true},
        {"missing file", 1, 3, 4, 2, 0, true, false},
        {"fewer records than the level", 3, 3, 4, 2, 0, false, false},
        {"short last record", 2, 3, 4, 2, 1, false, false},
        {"level 0", 0, 3, 4, 2, 0, false, false},
        {"sixteen computer ships", 2, 16, 4, 2, 0, false, false},
        {"class 0", 2, 3, 0, 2, 0, false, false},
        {"class 10", 2, 3, 10, 2, 0, false, false},
        {"homeworld 10", 2, 3, 4, 10, 0, false, false},
    };
    for (const Case& c : cases) {
        LevelBytes good;
        good.b[505] = 1;
        good.Ship(1, 1, 0, 0, 0);
        good.Ship(2, 2, 0, 0, 0);
        LevelBytes l;
        l.b[505] = static_cast<std::uint8_t>(c.ships);
        // All slots start with a valid class, so that a refusal can come only from the one value
        // the case changes.
        for (int s = 1; s <= 16; ++s) l.Ship(s, 3, s * 10, 0, 0);
        l.Ship(2, c.slotTwoClass, 20, 0, 0);
        l.b[698] = static_cast<std::uint8_t>(c.homeworld);
        // The path is the same for all cases; without this the missing-file case would find the
        // file of the case before it.
        std::remove(path.c_str());
        if (!c.missing) WriteLevels(path, {good, l}, c.cut);
        LevelRecord r;
        // No case writes 99 as its count, so finding it afterwards shows that a refused read did
        // not touch the caller's record.
        r.ComputerShips = 99;
        const std::string error = ReadLevel(path, c.level, r);
        EXPECT_EQ(error.empty(), c.ok) << c.what << ": " << error;
        if (c.ok) {
            EXPECT_EQ(r.ComputerShips, c.ships) << c.what;
            EXPECT_EQ(r.ShipClass[2], c.slotTwoClass) << c.what;
        } else {
            EXPECT_EQ(r.ComputerShips, 99) << c.what << ": record must be left alone";
        }
    }
    std::remove(path.c_str());
}

TEST(LevelReader, DecodesLittleEndianFieldsAndNames) {
    LevelBytes l;
    l.Line(2, "%4 fleet near %9%x%");
    // Negative values check sign extension from both field widths: -70000 is stored as the four
    // bytes 90 EE FE FF, and -45 as the two bytes D3 FF.
    l.Ship(3, 6, -70000, 123456, -45);
    l.b[699] = 2;
    const LevelRecord r = l.Record();
    EXPECT_EQ(r.StartX[3], -70000);
    EXPECT_EQ(r.StartY[3], 123456);
    EXPECT_EQ(r.StartHeading[3], -45);
    EXPECT_EQ(r.ShipClass[3], 6);
    EXPECT_EQ(r.MissionKind, 2);
    Settings.ShipName[4] = "Dokra";
    Settings.ShipName[9] = "Vell";
    // Only a percent sign followed by a digit is replaced. The one before x and the one that ends
    // the line, with nothing after it, must come through unchanged.
    EXPECT_EQ(SubstituteShipNames(r.Briefing[2]), "Dokra fleet near Vell%x%");
}

TEST(SetUpTwoPlayers, KeyboardPlacesThePlayersApartAndLinkMasterSwaps) {
    for (bool master : {true, false}) {
        // The players' classes are put in before the layout, which must keep them: InBattle is
        // expected to hold exactly these two choices, 3 and 6, at the end.
        ObjectTable[1].Class = 3;
        ObjectTable[2].Class = 6;
        ObjectTable[7].Class = 4; // left from an earlier battle
        CommonStart();
        LayOutTwoPlayerKeyboard(master);
        EXPECT_EQ(ObjectTable[7].Class, 0);
        EXPECT_DOUBLE_EQ(ObjectTable[1].X, master ? 60 : 260);
        EXPECT_DOUBLE_EQ(ObjectTable[2].X, master ? 260 : 60);
        EXPECT_DOUBLE_EQ(ObjectTable[1].Y, 100);
        // The remainder keeps the sum within a circle: for the non-master side, 270 + 180 = 450,
        // which gives 90.
        EXPECT_EQ((ObjectTable[1].Heading + 180) % 360, ObjectTable[2].Heading);
        EXPECT_EQ(ObjectTable[1].Heading, master ? 90 : 270);
        EXPECT_EQ(ObjectTable[1].Controller, LocalPlayer);
        EXPECT_EQ(ObjectTable[2].Controller, EnemyHuman);
        EXPECT_EQ(ObjectTable[1].Target, 2);
        EXPECT_EQ(ObjectTable[2].Target, 1);
        EXPECT_EQ(BattleState.EnemiesLeft, 1);
        EXPECT_TRUE(InBattle[3] && InBattle[6]);
    }
}

TEST(SetUpTwoPlayers, SerialPlacesEachPlayerOffItsHomeworld) {
    BuildTrigTables();
    PlaceHomeworlds();
    for (int s = 1; s <= 16; ++s) ObjectTable[s].Class = 0;
    ObjectTable[1].Class = 1; // homeworld 1
    ObjectTable[2].Class = 4; // homeworld 4
    BattleState.GameKind = SerialCable;
    BattleState.LocalSlot = 2;
    CommonStart();
    LayOutSerialGame();
    CommonEnd();
    // Slot 1 at angle 0, slot 2 at round(22.5) = 23 degrees, 100 units out.
    EXPECT_DOUBLE_EQ(ObjectTable[1].X, 7000 + 100);
    EXPECT_DOUBLE_EQ(ObjectTable[1].Y, 2500);
    EXPECT_EQ(ObjectTable[2].Heading, 23);
    // CosTable is scaled by 500, hence the division; at 23 degrees the ship stands about 92 units
    // to the right of homeworld 4, whose X is 12400.
    EXPECT_DOUBLE_EQ(ObjectTable[2].X, 12400 + CosTable(23) * 100 / 500.0);
    EXPECT_EQ(ObjectTable[1].Target, 17);
    EXPECT_EQ(ObjectTable[2].Target, 20);
    EXPECT_EQ(ObjectTable[17].Class, 1);
    EXPECT_EQ(ObjectTable[20].Class, 4);
    EXPECT_EQ(ObjectTable[2].Controller, LocalPlayer);
    EXPECT_EQ(ObjectTable[1].Controller, EnemyHuman);
    EXPECT_EQ(ObjectTable[20].Controller, AlliedHuman); // the local player's homeworld
    EXPECT_EQ(BattleState.EnemiesLeft, 1);
    ObjectTable[1].Kills = 3;
    ObjectTable[2].Kills = 1;
    // The local player is in slot 2 here, yet slot 1's kills come first.
    EXPECT_EQ(ScoreLine(), "Current Score : 3 to 1");
}

TEST(SetUpNetwork, ComputerShipsFromThePlayersHomeworldsInTurn) {
    BuildTrigTables();
    PlaceHomeworlds();
    for (int s = 1; s <= 16; ++s) ObjectTable[s].Class = 0;
    ObjectTable[1].Class = 1; // side 1, homeworld 1
    ObjectTable[2].Class = 2; // side 2, homeworld 2
    ObjectTable[3].Kills = 9;
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 1;
    ComputerShips = 1;
    CommonStart();
    LayOutNetworkGame();
    EXPECT_EQ(ObjectTable[3].Kills, 0);
    // FrameCounter runs 1, 2, ...: h = 2 first (exists), then 3..8 missing, 1, then 2 ...
    EXPECT_EQ(ObjectTable[3].Class, 2);
    EXPECT_EQ(ObjectTable[4].Class, 1);
    EXPECT_EQ(ObjectTable[5].Class, 2);
    EXPECT_EQ(ObjectTable[3].Controller, HostilePilot);
    EXPECT_EQ(ObjectTable[4].Controller, AlliedPilot);
    EXPECT_EQ(ObjectTable[4].Target, 17);
    EXPECT_EQ(ObjectTable[4].PilotMode, 6);
    EXPECT_EQ(ObjectTable[16].Name, Settings.ShipName[ObjectTable[16].Class] + " 16");
    for (int s = 3; s <= 16; ++s) EXPECT_NE(ObjectTable[s].Class, 0) << s;
}

TEST(SetUpNetwork, SeparateForceFallsBackWhenEveryHomeworldIsTaken) {
    BuildTrigTables();
    PlaceHomeworlds();
    for (int s = 1; s <= 16; ++s) ObjectTable[s].Class = 0;
    const int classes[8] = {1, 2, 3, 4, 6, 7, 8, 9}; // homeworlds 1, 2, 3, 4, 8, 5, 6, 7
    for (int i = 0; i < 8; ++i) ObjectTable[i + 1].Class = static_cast<std::uint8_t>(classes[i]);
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 1;
    ComputerShips = 2;
    CommonStart();
    LayOutNetworkGame();
    // Eight players of eight different classes leave no homeworld for a separate force, so the
    // setting itself drops from 2 to 1, and slots 9 to 16 are still filled.
    EXPECT_EQ(ComputerShips, 1);
    for (int s = 9; s <= 16; ++s) EXPECT_NE(ObjectTable[s].Class, 0) << s;

    // With free homeworlds the separate force is one hostile homeworld and its ships.
    for (int s = 3; s <= 16; ++s) ObjectTable[s].Class = 0;
    // The fallback above changed this global, so it must be set again. Only players 1 and 2
    // remain, which frees homeworlds 3 to 8.
    ComputerShips = 2;
    CommonStart();
    LayOutNetworkGame();
    EXPECT_EQ(ComputerShips, 2);
    int hostileHome = 0;
    for (int h = 3; h <= 8; ++h)
        if (ObjectTable[16 + h].Class != 0) hostileHome = h;
    ASSERT_NE(hostileHome, 0);
    EXPECT_EQ(ObjectTable[16 + hostileHome].Controller, HostilePilot);
    // A homeworld's number is not always its class (class 6 lives at homeworld 8), so the expected
    // class is looked up in the table.
    for (int s = 3; s <= 16; ++s)
        EXPECT_EQ(ObjectTable[s].Class, HomeworldTable[hostileHome].NativeClass) << s;
    ComputerShips = 0;
}

// Two set-ups of the same battle after different earlier battles start from the same state.
TEST(SetUpHistory, SameBattleAfterDifferentHistoriesStartsTheSame) {
    BuildTrigTables();
    PlaceHomeworlds();
    auto setUp = [](bool messy) {
        for (int s = 1; s <= 16; ++s) ObjectTable[s].Class = 0;
        if (messy) {
            for (int s = 1; s <= 16; ++s) {
                ObjectTable[s].FireDelay = 7;
                ObjectTable[s].Cloaked = true;
                ObjectTable[s].SpecialOn = true;
                ObjectTable[s].WantsSpecial = true;
                ObjectTable[s].Controls.Fire = true;
                ObjectTable[s].NearestHome = 0;
            }
            for (int o = 17; o <= 25; ++o) ObjectTable[o].DeathTimer = 12;
            ObjectTable[25].X = -1;
            // Each entry gets its own wrong value, for example 1017 at [1][17], where a proper
            // set-up must leave 10000.
            for (int a = 1; a <= 25; ++a)
                for (int b = 1; b <= 25; ++b) SquaredDistance[a][b] = a * 1000.0 + b;
        }
        ObjectTable[1].Class = 1;
        ObjectTable[2].Class = 7;
        BattleState.GameKind = NetworkGame;
        BattleState.LocalSlot = 1;
        ComputerShips = 0;
        CommonStart();
        LayOutNetworkGame();
        CommonEnd();
        ClearBattleHistory();
    };
    setUp(true);
    // Both results must be taken before the second call, which writes over the same global tables.
    const auto objects = ObjectTable;
    const auto distances = SquaredDistance;
    setUp(false);
    for (int o = 1; o <= 25; ++o) {
        const BattleObject& a = objects[o];
        const BattleObject& b = ObjectTable[o];
        // Only the fields named here are compared; a new BattleObject field that a battle could
        // carry over needs its own line, and a wrong value in the messy branch above.
        EXPECT_EQ(a.FireDelay, b.FireDelay) << o;
        EXPECT_EQ(a.Cloaked, b.Cloaked) << o;
        EXPECT_EQ(a.SpecialOn, b.SpecialOn) << o;
        EXPECT_EQ(a.WantsSpecial, b.WantsSpecial) << o;
        EXPECT_EQ(a.Controls.Fire, b.Controls.Fire) << o;
        EXPECT_EQ(a.NearestHome, b.NearestHome) << o;
        EXPECT_EQ(a.DeathTimer, b.DeathTimer) << o;
        EXPECT_DOUBLE_EQ(a.X, b.X) << o;
        for (int k = 1; k <= 25; ++k)
            EXPECT_DOUBLE_EQ(distances[o][k], SquaredDistance[o][k]) << o << "," << k;
    }
    // The player starts off Earth: its nearest homeworld is 1, and the asteroid sits on its
    // orbit for frame 0.
    EXPECT_EQ(ObjectTable[1].NearestHome, 1);
    EXPECT_DOUBLE_EQ(ObjectTable[25].X, 7500);
    EXPECT_DOUBLE_EQ(ObjectTable[25].Y, 5000);
    EXPECT_DOUBLE_EQ(SquaredDistance[1][17], 100.0 * 100.0);
}
