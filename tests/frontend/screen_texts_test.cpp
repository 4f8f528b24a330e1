// The words the player reads, letter for letter and where they stand: the class table of the
// ship cards, the homeworld names, and the rows and texts of the menus. Several of them carry
// the game's own spelling ("Crusier", "Aft Torpedo fire"); they are to stay as they are.
#include <vector>

#include "battle/setup/password.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/shipimages.h"
#include "fe_fixture.h"
#include "frontend/games/campaign.h"
#include "frontend/games/twoplayer.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/program/startup.h"
#include "frontend/screens/menus.h"
#include "graphics/text.h"
#include "services/settings.h"

namespace {

// The fonts are set up after the base fixture, because the checks below measure and draw text
// themselves. The ClassTable tests only compare strings and numbers, so they do without this
// fixture.
class ScreenTexts : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        InitFonts();
    }
};

// One expected button: its label, then left, top, width and height. A list of rows follows button
// numbers rather than places on the screen, so the first row stands for button 1.
struct Row {
    const char* Label;
    int X, Y, W, H;
};

// The count is asserted first so that the loop never compares buttons against a list of another
// length. A failed ASSERT leaves only this helper; the calling test goes on with its remaining
// checks.
void ExpectButtons(const std::vector<Row>& rows, const char* screen) {
    ASSERT_EQ(ButtonList.ButtonCount, static_cast<int>(rows.size())) << screen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuButton& b = ButtonList.Button[static_cast<int>(i) + 1];
        const Row& r = rows[i];
        EXPECT_EQ(b.Label, r.Label) << screen << " button " << i + 1;
        EXPECT_EQ(b.Left, r.X) << screen << " button " << i + 1;
        EXPECT_EQ(b.Top, r.Y) << screen << " button " << i + 1;
        EXPECT_EQ(b.Width, r.W) << screen << " button " << i + 1;
        EXPECT_EQ(b.Height, r.H) << screen << " button " << i + 1;
    }
}

// True when the page shows exactly `text` in `colour` with its left end at (x, y): the text is
// drawn afresh on the hidden page and the two are compared over the text's box and a pixel
// around it, so a wrong letter, place or colour all show.
bool Shows(std::uint16_t page, int x, int y, std::uint8_t colour, const std::string& text) {
    const int w = TextWidth(text);
    // Clearing the hidden page removes what an earlier call drew there, so each nonzero pixel read
    // back belongs to this text. It also means `page` must never be the hidden page itself, or the
    // screen under test would be wiped before the comparison.
    FillRect(0, 0, 320, 240, HiddenPage, 0);
    DrawText(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), HiddenPage, colour, text);
    // Guards against an empty match: a text that draws no pixel at all would otherwise agree with
    // a blank page and pass.
    bool any = false;
    // The box runs from one row above to y + 8, ten rows in all: a text at y = 121 is compared
    // over rows 120 to 129. Pixels of colour 0 must match too, so the page has to be blank around
    // the letters.
    for (int py = y - 1; py <= y + 8; ++py)
        for (int px = x - 1; px <= x + w; ++px) {
            const auto gx = static_cast<std::int16_t>(px), gy = static_cast<std::int16_t>(py);
            const std::uint8_t want = GetPixel(gx, gy, HiddenPage);
            if (want != 0) any = true;
            if (GetPixel(gx, gy, page) != want) return false;
        }
    return any;
}

// The left end is the centre less half the width, rounded down: a text 101 pixels wide centred on
// 160 starts at 110. The screen must round the same way, since a shift of one pixel fails.
bool ShowsCentred(std::uint16_t page, int x, int y, std::uint8_t colour, const std::string& text) {
    return Shows(page, x - TextWidth(text) / 2, y, colour, text);
}

} // namespace

TEST(ClassTable, TheCardsWordsAsTheGameHasThem) {
    struct Words {
        const char *Class, *Armament, *Special, *TypeWord;
        int Colour;
    };
    // Entry 0 here is class 1 of the table, which counts from 1. Classes 5, 6 and 9 have an empty
    // type word, not a null one, as EXPECT_STREQ tells the two apart.
    const Words want[9] = {
        {"Galaxy Class", "Photon Torpedoes", "Photon Spread", "Starship", 48},
        {"D'Deridex Class", "Disrupter Cannon", "Cloaking Device", "Warbird", 104},
        {"Unknown Class", "Magneto-Metric Guided Charges", "Structure Repair", "Ship", 152},
        {"D'Kora Class", "Photon Torpedoes", "Tractor Beam", "Marauder", 56},
        {"Short Range Class", "Photon Torpedoes", "Speed Bursts", "", 10},
        {"Valiant Class", "Machine Gun Photons", "Aft Torpedo fire", "", 136},
        {"Galor Class", "Photon Torpedoes", "Phasers", "Ship", 64},
        {"Vor'cha Attack Crusier", "Photon Torpedoes", "Warp", "Ship", 238},
        {"Unknown Class", "Purple things... Don't know?", "Bullet Reflection", "", 168},
    };
    for (int c = 1; c <= 9; ++c) {
        const ShipClassRow& row = ShipClassTable[c];
        const Words& w = want[c - 1];
        EXPECT_STREQ(row.ClassName, w.Class) << c;
        EXPECT_STREQ(row.Armament, w.Armament) << c;
        EXPECT_STREQ(row.Special, w.Special) << c;
        EXPECT_STREQ(row.TypeWord, w.TypeWord) << c;
        EXPECT_EQ(row.TextColour, w.Colour) << c;
    }
}

TEST(ClassTable, HomeworldNames) {
    // Numbered names show which class each homeworld borrows its name from: homeworlds 2 to 4 use
    // classes 2 to 4, but 5 to 7 use classes 7 to 9. Homeworlds 1, 8 and 9 have fixed names.
    for (int c = 1; c <= 9; ++c) Settings.ShipName[c] = "N" + std::to_string(c);
    const char* want[9] = {"Earth",        "N2 Homeworld", "N3 Homeworld", "N4 Homeworld", "N7 Homeworld",
                           "N8 Homeworld", "N9 Homeworld", "DS9",          "Asteroid"};
    for (int h = 1; h <= 9; ++h) EXPECT_EQ(HomeworldName(h), want[h - 1]) << h;
}

TEST_F(ScreenTexts, MainMenu) {
    // Must be set before the menu is drawn, because button 15 carries the volume as a percentage:
    // 255 reads "100%".
    Settings.Volume = 255;
    DrawMainMenu();
    // The order is that of the button numbers, so the network game comes last as button 16
    // although it stands at row 140, among the other game types. Buttons 14 and 15 share one
    // rectangle, the first with an empty label.
    ExpectButtons({{"ONE PLAYER GAME", 60, 100, 200, 8},
                   {"TWO PLAYER GAME (BOTH KEYBOARD)", 60, 110, 200, 8},
                   {"TWO PLAYER GAME (SERIAL LINK)", 60, 120, 200, 8},
                   {"TWO PLAYER GAME (MODEM)", 60, 130, 200, 8},
                   {"CHANGE SHIP NAMES", 60, 160, 200, 8},
                   {"CHANGE SHIP COMMENTS", 60, 170, 200, 8},
                   {"NO SFX", 60, 180, 95, 8},
                   {"SFX", 165, 180, 95, 8},
                   {"SLOW", 60, 200, 60, 8},
                   {"AVERAGE", 130, 200, 60, 8},
                   {"FASTEST", 200, 200, 60, 8},
                   {"NO MUSIC", 60, 190, 95, 8},
                   {"MUSIC", 165, 190, 95, 8},
                   {"", 60, 220, 200, 8},
                   {"100%", 60, 220, 200, 8},
                   {"MULTI PLAYER GAME (NETWORK)", 60, 140, 200, 8}},
                  "main menu");
    const std::uint16_t bg = BackgroundPage();
    EXPECT_TRUE(ShowsCentred(bg, 160, 70, 1, "DRELLVANE MAINMENU"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 91, 1, "SELECT GAME TYPE"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 151, 1, "CONFIGURATION"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 211, 1, "VOLUME"));
}

TEST_F(ScreenTexts, OnePlayerMenu) {
    // The argument is the start level, which comes back in the "STARTLEVEL : 2" line checked
    // below.
    DrawOnePlayerMenu(2);
    ExpectButtons({{"SET KEYS", 60, 100, 200, 8},
                   {"ENTER LEVEL PASSWORD", 60, 110, 200, 8},
                   {"ENGAGE", 60, 140, 200, 8}},
                  "one-player menu");
    const std::uint16_t bg = BackgroundPage();
    EXPECT_TRUE(ShowsCentred(bg, 160, 70, 1, "ONE PLAYER GAME"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 90, 1, "OPTIONS"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 130, 1, "STARTLEVEL : 2"));
}

TEST_F(ScreenTexts, TwoPlayerMenus) {
    // Each player's class selects both halves of the ship text: class 1 gives ship name 1 and the
    // type word "Starship", class 2 gives ship name 2 and "Warbird".
    ObjectTable[1].Class = 1;
    ObjectTable[2].Class = 2;
    ObjectTable[1].Name = "Ann";
    ObjectTable[2].Name = "Bob";
    Settings.ShipName[1] = "Resolute";
    Settings.ShipName[2] = "Shrike";
    Settings.BaudRate = 2400;
    Settings.ComPort = 1;
    // All thirteen buttons are expected for every kind of game, even where they overlap: player
    // 2's "CHANGE SHIP" and "COM1" both cover columns 100 to 159 of row 160. Only the texts drawn
    // around them differ by kind.
    const std::vector<Row> rows = {
        {"SET KEYS", 60, 100, 100, 8},    {"CHANGE SHIP", 60, 110, 100, 8}, {"SET KEYS", 60, 150, 100, 8},
        {"CHANGE SHIP", 60, 160, 100, 8}, {"CHANGE NAME", 60, 120, 100, 8}, {"COM1", 100, 160, 40, 8},
        {"COM2", 140, 160, 40, 8},        {"COM3", 180, 160, 40, 8},        {"COM4", 220, 160, 40, 8},
        {"<", 195, 169, 10, 10},          {">", 207, 169, 10, 10},          {"ENGAGE", 60, 220, 200, 8},
        {"CHANGE NAME", 60, 170, 100, 8}};
    const std::uint16_t bg = BackgroundPage();
    for (const int kind : {2, 3, 4}) {
        // The menu takes its kind from this shared state and not from an argument, so it has to be
        // set before each draw.
        BattleState.GameKind = static_cast<std::uint8_t>(kind);
        DrawTwoPlayerMenu();
        ExpectButtons(rows, "two-player menu");
        const char* title = kind == 2   ? "TWO PLAYER GAME"
                            : kind == 3 ? "TWO PLAYER SERIAL LINK GAME"
                                        : "TWO PLAYER MODEM GAME";
        EXPECT_TRUE(ShowsCentred(bg, 160, 70, 1, title)) << kind;
        EXPECT_TRUE(ShowsCentred(bg, 160, 90, 1, "PLAYER 1")) << kind;
        EXPECT_TRUE(Shows(bg, 180, 121, 2, "Ann")) << kind;
        EXPECT_TRUE(Shows(bg, 180, 111, 2, "Resolute Starship")) << kind;
        if (kind == 2) {
            EXPECT_TRUE(ShowsCentred(bg, 160, 140, 1, "PLAYER 2"));
            EXPECT_TRUE(Shows(bg, 180, 171, 2, "Bob"));
            EXPECT_TRUE(Shows(bg, 180, 161, 2, "Shrike Warbird"));
        } else {
            EXPECT_TRUE(ShowsCentred(bg, 160, 150, 1, "OPTIONS")) << kind;
            EXPECT_TRUE(Shows(bg, 56, 162, 1, "COMPORT")) << kind;
        }
        if (kind == 4) {
            EXPECT_TRUE(Shows(bg, 102, 172, 1, "BAUD RATE : "));
            EXPECT_TRUE(Shows(bg, 165, 172, 2, "2400"));
        }
    }
}

TEST_F(ScreenTexts, BriefingAndVersus) {
    for (int c = 1; c <= 9; ++c) Settings.ShipName[c] = "N" + std::to_string(c);
    Settings.ShipComment[1] = "First";
    Settings.ShipComment[4] = "Fourth";
    const std::uint16_t bg = BackgroundPage();

    LevelRecord r;
    // "%4" in a briefing stands for the name of ship 4, so with the names set above each line must
    // end in "N4".
    for (int line = 1; line <= 5; ++line) r.Briefing[line] = "Line " + std::to_string(line) + " of %4";
    BattleState.Level = 2;
    DrawBriefing(r);
    const int rows[5] = {63, 81, 90, 99, 108};
    const std::uint8_t colours[5] = {53, 51, 50, 49, 48};
    for (int line = 1; line <= 5; ++line)
        EXPECT_TRUE(ShowsCentred(bg, 160, rows[line - 1], colours[line - 1],
                                 "Line " + std::to_string(line) + " of N4"))
            << line;
    // The expected password is worked out from the table entry for the level set above, so this
    // checks that the right entry is shown, not how it is descrambled.
    EXPECT_TRUE(
        ShowsCentred(bg, 160, 126, 46, "PASSWORD FOR THIS LEVEL - " + DescramblePassword(LevelPasswords[2])));

    // Classes 1 and 4 choose the names, type words and comments on the two halves, centred on
    // columns 80 and 240. The kills become the score, player 1's first.
    ObjectTable[1].Class = 1;
    ObjectTable[2].Class = 4;
    ObjectTable[1].Kills = 3;
    ObjectTable[2].Kills = 1;
    DrawVersusScreen(true);
    EXPECT_TRUE(ShowsCentred(bg, 80, 80, 60, "N1 Starship"));
    EXPECT_TRUE(ShowsCentred(bg, 240, 80, 60, "N4 Marauder"));
    EXPECT_TRUE(ShowsCentred(bg, 80, 150, 55, "\"First\""));
    EXPECT_TRUE(ShowsCentred(bg, 240, 150, 55, "\"Fourth\""));
    EXPECT_TRUE(ShowsCentred(bg, 160, 110, 15, "VERSUS"));
    EXPECT_TRUE(ShowsCentred(bg, 160, 170, 15, "Current Score : 3 to 1"));
}

TEST_F(ScreenTexts, ShipCard) {
    Settings.ShipName[8] = "Kestrel";
    // Class 8 ties the card to the class table: its class name, armament, special and type word
    // "Ship" appear here, and its text colour 238 is used for all but the title.
    ShipCard(8);
    const std::uint16_t bg = BackgroundPage();
    EXPECT_TRUE(ShowsCentred(bg, 160, 10, 236, "Kestrel Ship"));
    EXPECT_TRUE(Shows(bg, 30, 140, 238, "Class     - Vor'cha Attack Crusier"));
    EXPECT_TRUE(Shows(bg, 30, 160, 238, "Armaments - Photon Torpedoes"));
    EXPECT_TRUE(Shows(bg, 30, 180, 238, "Special   - Warp"));
    EXPECT_TRUE(Shows(bg, 195, 25, 238, "Homeworld"));
}
