/*
 * Checks the two-player front end from its small rules up to its screens. Pick damping, baud
 * steps, battle results and the ship choice are plain functions tried from tables; the menu and
 * the name prompt run on the fixture's headless machine. The menu and the results work on shared
 * globals, so their tests set what they depend on first.
 */
#include "battle/state/state.h"
#include "fe_fixture.h"
#include "frontend/games/twoplayer.h"
#include "frontend/menus/editors.h"
#include "services/settings.h"

namespace {
class TwoPlayer : public FrontendTest {};
} // namespace

TEST(PickDamping, OnePickPerFiveFramesWhileHeld) {
    struct Case {
        int Held;
        std::vector<int> Taken;
    };
    for (const Case& c : {Case{1, {0}}, Case{5, {0}}, Case{6, {0, 5}}, Case{11, {0, 5, 10}}}) {
        // Carries the wait from one call to the next, so it has to outlive the loop over the
        // frames: held for 11 frames, the picks fall on frames 0, 5 and 10.
        std::int32_t damping = 0;
        std::vector<int> taken;
        for (int frame = 0; frame < c.Held; ++frame)
            if (TakeDampedPick(true, damping)) taken.push_back(frame);
        EXPECT_EQ(taken, c.Taken) << "held " << c.Held;
    }
    // Released after a pick, the next pick waits out the rest of the five frames.
    std::int32_t damping = 0;
    // One call stands for one frame: the pick on frame 0 blocks frames 1 to 4, held or not, and
    // frame 5 picks again.
    EXPECT_TRUE(TakeDampedPick(true, damping));
    EXPECT_FALSE(TakeDampedPick(false, damping));
    EXPECT_FALSE(TakeDampedPick(true, damping));
    EXPECT_FALSE(TakeDampedPick(false, damping));
    EXPECT_FALSE(TakeDampedPick(false, damping));
    EXPECT_TRUE(TakeDampedPick(true, damping));
}

TEST(BaudRate, HalvingAndDoublingStopAtTheEnds) {
    struct Case {
        std::int32_t Rate, Lower, Raise;
    };
    // The limits apply to the rate before the step, not after it: 14400 is below 19200 and so
    // doubles to 28800, while 1000, already under 1200, is not halved.
    for (const Case c : {Case{2400, 1200, 4800}, Case{1200, 1200, 2400}, Case{19200, 9600, 19200},
                         Case{14400, 7200, 28800}, Case{1000, 1000, 2000}, Case{0, 0, 0}}) {
        EXPECT_EQ(LowerBaudRate(c.Rate), c.Lower) << c.Rate;
        EXPECT_EQ(RaiseBaudRate(c.Rate), c.Raise) << c.Rate;
    }
}

TEST(BattleResults, AnnouncementsAndWins) {
    struct Case {
        int Class1, Death1, Class2, Death2;
        const char* Text;
        int Winner;
    };
    ObjectTable[1].Name = "Ann";
    ObjectTable[2].Name = "Bob";
    for (const Case& c :
         {Case{0, 0, 0, 0, "You both destroyed each other!", 0}, Case{0, 0, 3, 0, "Bob was victorious", 2},
          Case{4, 0, 0, 0, "Ann was victorious", 1}, Case{0, 5, 3, 0, "", 0}, Case{1, 0, 2, 0, "", 0}}) {
        // A ship counts as gone only when its class and its death timer are both 0: with a timer
        // of 5 it is still dying, and nothing is announced yet.
        ObjectTable[1].Class = static_cast<std::uint8_t>(c.Class1);
        ObjectTable[1].DeathTimer = static_cast<std::uint8_t>(c.Death1);
        ObjectTable[2].Class = static_cast<std::uint8_t>(c.Class2);
        ObjectTable[2].DeathTimer = static_cast<std::uint8_t>(c.Death2);
        // Starts at a value no row expects, so a 0 afterwards shows that BattleResult wrote it.
        int winner = -1;
        EXPECT_EQ(BattleResult(winner), c.Text);
        EXPECT_EQ(winner, c.Winner);
    }
}

TEST_F(TwoPlayer, MenuShowsTheButtonsOfItsKind) {
    ObjectTable[1].Class = 1;
    ObjectTable[2].Class = 2;
    Settings.ComPort = 3;
    Settings.BaudRate = 2400;
    struct Case {
        int Kind;
        std::vector<int> States; // buttons 1..13
    };
    // Ports 1 to 4 belong to buttons 6 to 9, so port 3 gives button 8 state 1 in kinds 3 and 4.
    // Kind 2 has all the port and baud buttons at 2.
    for (const Case& c :
         {Case{2, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1}}, Case{3, {1, 1, 2, 2, 1, 0, 0, 1, 0, 2, 2, 1, 2}},
          Case{4, {1, 1, 2, 2, 1, 0, 0, 1, 0, 1, 1, 1, 2}}}) {
        BattleState.GameKind = static_cast<std::uint8_t>(c.Kind);
        DrawTwoPlayerMenu();
        ASSERT_EQ(ButtonList.ButtonCount, 13);
        for (int i = 1; i <= 13; ++i)
            EXPECT_EQ(ButtonList.Button[i].State, c.States[i - 1]) << c.Kind << "/" << i;
    }
    // A port outside 1..4 lights none of the COM buttons.
    Settings.ComPort = 9;
    DrawTwoPlayerMenu();
    for (int i = 6; i <= 9; ++i) EXPECT_EQ(ButtonList.Button[i].State, 0);
    // The baud buttons: "<" halves down to 1200, ">" doubles up to 19200.
    Settings.BaudRate = 2400;
    TwoPlayerAct(10);
    TwoPlayerAct(10);
    EXPECT_EQ(Settings.BaudRate, 1200);
    Settings.BaudRate = 19200;
    TwoPlayerAct(11);
    EXPECT_EQ(Settings.BaudRate, 19200);
    TwoPlayerAct(7);
    EXPECT_EQ(Settings.ComPort, 2);
    EXPECT_EQ(ButtonList.Button[7].State, 1);
    EXPECT_EQ(ButtonList.Button[8].State, 0);
}

TEST_F(TwoPlayer, NameScreen) {
    BattleState.GameKind = 2;
    std::string name = "old";
    Type("\r");
    EnterPlayerName(name);
    // An empty entry gives the default name and does not keep the old one.
    EXPECT_EQ(name, "Captain Quenmarl");
    Type("Zed\bx"
         "0123456789012345678901"
         "\r");
    EnterPlayerName(name);
    // Backspace removes the d, then x and the first 17 digits fill the name to 20 characters; the
    // other five digits are dropped.
    EXPECT_EQ(name, "Zex01234567890123456");
}

TEST(ShipEditor, OnlyShipsOneToNineAreChosen) {
    struct Case {
        const char* Line;
        int Ship;
    };
    // 257 would pass as ship 1 if it were cut to a byte before the range check.
    for (const Case c : {Case{"3", 3}, Case{"10", 0}, Case{"257", 0}, Case{"0", 0}, Case{"9", 9}, Case{"", 0},
                         Case{"3 ", 0}, Case{"Q", 0}, Case{"-1", 0}})
        EXPECT_EQ(ShipChosen(c.Line), c.Ship) << c.Line;
}
