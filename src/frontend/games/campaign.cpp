/*
 * Runs the one-player game, from its menu through a chain of battles back to the main menu.
 * OnePlayerGame loops over the menu and passes StartLevel by reference to EnterPassword, which may
 * replace it, and to RunCampaign, which moves it on with each level begun. The menu therefore
 * shows the level last reached, and ENGAGE starts there again.
 */
#include "frontend/games/campaign.h"

#include "battle/loop.h"
#include "battle/setup/password.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/camera.h"
#include "frontend/menus/gamepads.h"
#include "frontend/menus/keyscreens.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/numbers.h"
#include "frontend/screens/screens.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"

std::int16_t StartLevel = 1;

void DrawOnePlayerMenu(std::int16_t startLevel) {
    ClearButtons();
    DrawMenuBanner("title2.dat");
    DrawTextCentred(160, 70, BackgroundPage(), 1, "ONE PLAYER GAME");
    DrawTextCentred(160, 90, BackgroundPage(), 1, "OPTIONS");
    // The order of these AddButton calls matters: OnePlayerGame acts on picks 1, 2 and 3 as keys,
    // password and engage.
    AddButton("SET KEYS", 60, 100, 200, 8, 1);
    AddButton("ENTER LEVEL PASSWORD", 60, 110, 200, 8, 1);
    AddButton("ENGAGE", 60, 140, 200, 8, 1);
    DrawTextCentred(160, 130, BackgroundPage(), 1, "STARTLEVEL : " + IntToText(startLevel));
    DrawButtons(8);
    SetMouseWindow(0, 0, 311, 239);
    SetClipRect(0, 0, 80, 239);
    CopyPage(BackgroundPage(), HiddenPage);
    FlipPage(0, 0);
    FadeIn(10);
}

// An exact comparison with each level's descrambled password. Without a match the current level
// comes back unchanged; if two levels shared a password, the higher would win.
std::int16_t LevelForPassword(const std::string& typed, std::int16_t current) {
    for (int level = 1; level <= CampaignLevels; ++level)
        if (typed == DescramblePassword(LevelPasswords[level])) current = static_cast<std::int16_t>(level);
    return current;
}

namespace {

void ShowPassword(const std::string& text) {
    ClearWholePage(HiddenPage);
    DrawTextCentred(160, 100, HiddenPage, 15, "PASSWORD: " + text);
    FlipPage(0, 0);
}

} // namespace

void EnterPassword(std::int16_t& startLevel) {
    const KeyboardOnlyScreen typing;
    std::string text;
    ShowPassword(text);
    char c;
    do {
        c = static_cast<char>(ReadKey());
        // Small letters become capitals before they are stored, because LevelForPassword does not
        // ignore case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == 13) {
        } else if (c == 8) {
            if (!text.empty()) text.pop_back();
        } else if (text.size() < 11) {
            // At most 11 characters are kept; further ones are dropped, while backspace and Enter
            // still work.
            text.push_back(c);
        }
        ShowPassword(text);
    } while (c != 13);
    startLevel = LevelForPassword(text, startLevel);
    DrawOnePlayerMenu(startLevel);
}

void RunCampaign(std::int16_t& startLevel) {
    LinkMaster = true;
    // One below the wanted level, because the loop raises it before each battle: a start level of
    // 3 is stored as 2 and fought as 3.
    BattleState.Level = static_cast<std::uint8_t>(startLevel - 1);
    BattleState.GameKind = OnePlayer;
    do {
        BattleState.LocalSlot = 1;
        BattleState.Level = static_cast<std::uint8_t>(BattleState.Level + 1);
        // Written before set-up, so the caller keeps this level even when it cannot be read or the
        // battle is lost. The loop goes on only when no enemies are left and a higher level
        // exists.
        startLevel = BattleState.Level;
        // A level that cannot be read has been reported by set-up; no battle is fought.
        if (!SetUpBattle()) break;
        LoadPaletteFile("pal1.pal");
        CameraStep();
        RunBattle();
        FadeOut(10);
        BattleState.LastKey = 32;
    } while (BattleState.EnemiesLeft <= 0 && BattleState.Level < CampaignLevels);
    BattleState.LastKey = 32;
}

void OnePlayerGame() {
    // Each visit to this menu starts at level 1 again; a password or a level reached lasts until
    // the menu is left.
    StartLevel = 1;
    FadeOut(10);
    DrawOnePlayerMenu(StartLevel);
    do {
        const std::int16_t pick = MenuFrameRead();
        if (pick > 0) {
            MenuClick();
            switch (pick) {
            case 1: DefineKeysPlayer1(); break;
            case 2: EnterPassword(StartLevel); break;
            case 3:
                PlayEffect(8);
                RunCampaign(StartLevel);
                // The campaign fades out and clears the screen after a battle, so the menu is
                // drawn afresh, now with the new start level.
                DrawOnePlayerMenu(StartLevel);
                break;
            default: break;
            }
        }
        MenuFrameShow();
    } while (MenuGoesOn());
    BattleState.LastKey = 32;
    FadeOut(10);
    DrawMainMenu();
}
