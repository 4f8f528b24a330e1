/*
 * Plays the menus by hand: buttons are added or a whole menu is drawn, the pointer or keys are
 * set, and then the picked number, page pixels, button states or settings are checked. Buttons are
 * numbered from 1 in the order they are added, so ClearButtons comes first where a test builds its
 * own list. The main menu tests call DrawMainMenu before MainMenuAct, which is given a button
 * number and changes both Settings and ButtonList.
 */
#include "battle/state/state.h"
#include "fe_fixture.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/screens/menus.h"
#include "services/settings.h"

namespace {

class Menus : public FrontendTest {};

// The colour of every button pixel we check, on BackgroundPage.
std::uint8_t At(int x, int y) {
    return GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), BackgroundPage());
}

} // namespace

TEST_F(Menus, PickingTakesTheLowestShownButtonUnderThePointer) {
    ClearButtons();
    AddButton("A", 60, 100, 200, 8, 0); // 1
    AddButton("B", 100, 100, 20, 8, 1); // 2, inside 1
    AddButton("C", 0, 0, 50, 50, 2);    // 3, hidden
    AddButton("D", 10, 10, 10, 10, 1);  // 4, inside 3
    struct Case {
        int X, Y, Pick;
    };
    // Both far edges belong to a button: 60 + 200 = 260 and 100 + 8 = 108 still hit button 1,
    // while 261 misses. Hidden button 3 neither answers at (5, 5) nor blocks button 4 at (15, 15).
    for (const Case c : {Case{110, 104, 1}, Case{60, 100, 1}, Case{260, 108, 1}, Case{261, 108, 0},
                         Case{59, 104, 0}, Case{60, 109, 0}, Case{15, 15, 4}, Case{5, 5, 0}}) {
        PositionMouse(static_cast<std::int16_t>(c.X), static_cast<std::int16_t>(c.Y));
        EXPECT_EQ(PickButton(), c.Pick) << c.X << "," << c.Y;
    }
}

TEST_F(Menus, ButtonsAreDrawnBrightOrDimWithRoundedCornersAndHiddenOnesNot) {
    FillRect(0, 0, 320, 240, BackgroundPage(), 9);
    ClearButtons();
    AddButton("", 60, 100, 40, 8, 1);
    AddButton("", 120, 100, 40, 8, 0);
    AddButton("", 200, 100, 40, 8, 2);
    // State 1 takes the given colour 8, state 0 comes out as 3, and state 2 leaves the
    // background's 9.
    DrawButtons(8);
    EXPECT_EQ(At(80, 104), 8);
    EXPECT_EQ(At(100, 108), 0) << "bottom-right corner";
    EXPECT_EQ(At(61, 101), 0);
    EXPECT_EQ(At(65, 100), 8) << "just past the corner stroke";
    EXPECT_EQ(At(101, 104), 9) << "right edge is x + w";
    EXPECT_EQ(At(140, 104), 3);
    EXPECT_EQ(At(220, 104), 9);
}

TEST_F(Menus, ArrowKeysSteerThePointerWithinItsLimits) {
    PositionMouse(305, 225);
    KeyDown[77] = 1; // right
    KeyDown[80] = 1; // down
    KeyDown[75] = 1; // left as well: right wins
    for (int i = 0; i < 5; ++i) SteerPointerByKeys();
    EXPECT_EQ(MouseX, 310);
    EXPECT_EQ(MouseY, 229);
    KeyDown[77] = 0;
    KeyDown[80] = 0;
    KeyDown[72] = 1;
    // Left is still held from above and acts now that right is released. Covering 310 pixels in
    // 200 calls takes more than one pixel a call, so the 310 and 229 above are limits, not
    // distances travelled.
    for (int i = 0; i < 200; ++i) SteerPointerByKeys();
    EXPECT_EQ(MouseX, 0);
    EXPECT_EQ(MouseY, 0);
    // KeyDown is global, so a key left down would steer the pointer in later tests.
    KeyDown[75] = 0;
    KeyDown[72] = 0;
}

TEST_F(Menus, VolumeTrackEnds) {
    struct Case {
        int X, Volume, Width;
        const char* Label;
    };
    DrawMainMenu();
    // The middle of the track gives 100 * 255 / 200 = 127.5, cut to 127. The width is rounded (127
    // * 200 / 255 = 99.6 becomes 100) but the percentage is cut (49.8 becomes 49). The left end
    // gives 30, not 0.
    for (const Case c : {Case{60, 30, 24, "11%"}, Case{260, 255, 200, "100%"}, Case{160, 127, 100, "49%"}}) {
        PositionMouse(static_cast<std::int16_t>(c.X), 224);
        MainMenuAct(14);
        EXPECT_EQ(Settings.Volume, c.Volume);
        EXPECT_EQ(ButtonList.Button[15].Width, c.Width);
        EXPECT_EQ(ButtonList.Button[15].Label, c.Label);
    }
    // A volume read from a file outside 0..255 keeps its figure but not its width.
    Settings.Volume = 1000;
    // 1000 * 100 / 255 gives 392%, while the width of 784 is held at the track's 200.
    SetVolumeBar();
    EXPECT_EQ(ButtonList.Button[15].Width, 200);
    EXPECT_EQ(ButtonList.Button[15].Label, "392%");
    Settings.Volume = -40;
    SetVolumeBar();
    EXPECT_EQ(ButtonList.Button[15].Width, 0);
}

TEST_F(Menus, MainMenuRows) {
    Settings.SoundEffects = false;
    Settings.Music = false;
    Settings.GameSpeed = 7; // out of range: lights no speed button, and nothing breaks
    Settings.Volume = 100;
    DrawMainMenu();
    // Buttons 9 to 11 stand for speeds 0 to 2.
    for (int i = 9; i <= 11; ++i) EXPECT_EQ(ButtonList.Button[i].State, 0);
    EXPECT_EQ(ButtonList.Button[7].State, 1);
    EXPECT_EQ(ButtonList.Button[12].State, 1);

    // "NO SFX" while effects are off already changes and redraws nothing.
    FillRect(60, 180, 156, 189, BackgroundPage(), 77);
    // The 77 painted over the button survives only if the call draws nothing there.
    MainMenuAct(7);
    EXPECT_EQ(At(100, 184), 77);
    EXPECT_FALSE(Settings.SoundEffects);

    MainMenuAct(10);
    EXPECT_EQ(Settings.GameSpeed, 1);
    EXPECT_EQ(ButtonList.Button[10].State, 1);
    MainMenuAct(11);
    EXPECT_EQ(ButtonList.Button[10].State, 0);
    EXPECT_EQ(ButtonList.Button[11].State, 1);
    EXPECT_EQ(Settings.GameSpeed, 2);

    MainMenuAct(8);
    EXPECT_TRUE(Settings.SoundEffects);
    EXPECT_EQ(ButtonList.Button[7].State, 0);
    EXPECT_EQ(ButtonList.Button[8].State, 1);
    MainMenuAct(13);
    EXPECT_TRUE(Settings.Music);
    EXPECT_EQ(ButtonList.Button[13].State, 1);
    MainMenuAct(12);
    EXPECT_FALSE(Settings.Music);
    MainMenuAct(7);
    EXPECT_FALSE(Settings.SoundEffects);
    EXPECT_EQ(ButtonList.Button[7].State, 1);
    EXPECT_EQ(ButtonList.Button[8].State, 0);
}
