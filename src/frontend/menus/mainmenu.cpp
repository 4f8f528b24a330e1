/*
 * Each round of MainMenu reads one pick, passes its button number to MainMenuAct and shows a
 * frame. DrawMainMenu composes the screen and, by the order in which it adds buttons, fixes the
 * numbers the other functions rely on. Configuration picks change Settings and the button states
 * together and then redraw the buttons. Samples and module are loaded when the first of effects
 * and music goes on and freed when the last goes off.
 */
#include "frontend/menus/mainmenu.h"

#include <cmath>

#include "battle/state/state.h"
#include "frontend/games/campaign.h"
#include "frontend/games/twoplayer.h"
#include "frontend/menus/editors.h"
#include "frontend/menus/soundload.h"
#include "frontend/netgame/networkgame.h"
#include "frontend/program/settings_file.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/numbers.h"
#include "frontend/screens/screens.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"
#include "services/settings.h"
#include "sound/service.h"

namespace {

void ApplySoundMode() {
    SetSoundMode(static_cast<std::uint8_t>(SoundModeFor(Settings.SoundEffects, Settings.Music)));
}

// Only a speed the menu offers lights a button.
void MarkChosenOptions() {
    if (Settings.GameSpeed >= 0 && Settings.GameSpeed <= 2)
        ButtonList.Button[9 + Settings.GameSpeed].State = 1;
    ButtonList.Button[Settings.SoundEffects ? 8 : 7].State = 1;
    ButtonList.Button[Settings.Music ? 13 : 12].State = 1;
}

} // namespace

std::int16_t VolumeAt(std::uint16_t pointerX) {
    // The unsigned 16-bit type holds the largest product on the track: x = 260 gives 200 * 255 =
    // 51000, and so volume 255. The middle, x = 160, gives 25500 / 200 = 127; up to x = 83 the
    // quotient stays below 30 and is raised to it.
    const auto product = static_cast<std::uint16_t>((pointerX - 60) * 255);
    int v = static_cast<std::int16_t>(product / 200);
    if (v < 30) v = 30;
    if (v > 255) v = 255;
    return static_cast<std::int16_t>(v);
}

void SetVolumeBar() {
    MenuButton& bar = ButtonList.Button[15];
    const int v = Settings.Volume;
    // Width is rounded but the percentage below is cut: volume 30 gives 23.5, so 24 pixels, and
    // 3000 / 255, so 11%.
    int width = static_cast<int>(std::lround(v / 255.0 * 200.0));
    // A volume read from a file may lie outside 0..255; the bar still stays on its track.
    width = width < 0 ? 0 : (width > 200 ? 200 : width);
    bar.Width = static_cast<std::int16_t>(width);
    bar.Label = IntToText(v * 100 / 255) + "%";
}

void DrawMainMenu() {
    SetClipRect(0, 0, 80, 240);
    SetMouseWindow(0, 0, 311, 239);
    ClearWholePage(VisiblePage);
    ClearWholePage(BackgroundPage());
    ClearWholePage(HiddenPage);
    DrawMenuBanner("title2.dat");
    DrawTextCentred(160, 70, BackgroundPage(), 1, "DRELLVANE MAINMENU");
    ClearButtons();
    DrawTextCentred(160, 91, BackgroundPage(), 1, "SELECT GAME TYPE");
    // Buttons are numbered in the order they are added. SLOW comes ninth, which is why
    // MarkChosenOptions lights 9 + GameSpeed; a row put in between would shift every number after
    // it.
    AddButton("ONE PLAYER GAME", 60, 100, 200, 8, 1);
    AddButton("TWO PLAYER GAME (BOTH KEYBOARD)", 60, 110, 200, 8, 1);
    AddButton("TWO PLAYER GAME (SERIAL LINK)", 60, 120, 200, 8, 1);
    AddButton("TWO PLAYER GAME (MODEM)", 60, 130, 200, 8, 1);
    DrawTextCentred(160, 151, BackgroundPage(), 1, "CONFIGURATION");
    AddButton("CHANGE SHIP NAMES", 60, 160, 200, 8, 1);
    AddButton("CHANGE SHIP COMMENTS", 60, 170, 200, 8, 1);
    AddButton("NO SFX", 60, 180, 95, 8, 0);
    AddButton("SFX", 165, 180, 95, 8, 0);
    AddButton("SLOW", 60, 200, 60, 8, 0);
    AddButton("AVERAGE", 130, 200, 60, 8, 0);
    AddButton("FASTEST", 200, 200, 60, 8, 0);
    AddButton("NO MUSIC", 60, 190, 95, 8, 0);
    AddButton("MUSIC", 165, 190, 95, 8, 0);
    DrawTextCentred(160, 211, BackgroundPage(), 1, "VOLUME");
    AddButton("", 60, 220, 200, 8, 0);
    // The bar, button 15, lies over the track, button 14. A pick of the track sets the volume,
    // while the bar only shows it by its width.
    AddButton("", 60, 220, 200, 8, 1);
    // Added last, so it is number 16 although it stands among the game rows; the earlier numbers
    // stay as they are.
    AddButton("MULTI PLAYER GAME (NETWORK)", 60, 140, 200, 8, 1);
    // Both calls write into buttons that must already exist, and must come before DrawButtons to
    // be seen.
    SetVolumeBar();
    MarkChosenOptions();
    DrawButtons(8);
    CopyPage(BackgroundPage(), HiddenPage);
    FlipPage(0, 0);
    FadeIn(10);
}

void MainMenuAct(std::int16_t pick) {
    SettingsRecord& s = Settings;
    Array1<MenuButton, MaxButtons>& b = ButtonList.Button;
#ifdef __EMSCRIPTEN__
    // A page opens no serial port, modem line or network socket: the linked games' rows say
    // so for two seconds instead of waiting for a peer that cannot come.
    if (pick == 3 || pick == 4 || pick == 16) {
        const MenuButton& row = b[pick];
        FillRect(row.Left, row.Top, static_cast<std::int16_t>(row.Left + row.Width + 1),
                 static_cast<std::int16_t>(row.Top + row.Height + 1), BackgroundPage(), 0);
        DrawTextCentred(160, row.Top + 1, BackgroundPage(), 15, "NOT AVAILABLE IN THE BROWSER");
        for (int frame = 0; frame < 120; ++frame) MenuFrameShow();
        DrawButtons(8);
        return;
    }
#endif
    switch (pick) {
    case 1: OnePlayerGame(); break;
    case 2:
    case 3:
    case 4:
        // The button numbers 2 to 4 serve directly as game kinds, so the two numberings must stay
        // in step.
        BattleState.GameKind = static_cast<std::uint8_t>(pick);
        TwoPlayerGame();
        break;
    case 16:
        BattleState.GameKind = NetworkGame;
        RunNetworkGame();
        break;
    case 5: EditShipNames(); break;
    case 6: EditShipComments(); break;
    case 7:
        // Picking the state already in force does nothing, so sound is never freed or loaded
        // twice.
        if (!s.SoundEffects) break;
        s.SoundEffects = false;
        ApplySoundMode();
        b[8].State = 0;
        b[7].State = 1;
        DrawButtons(8);
        // Samples and module are loaded together, so they are freed together, and only once music
        // is off too.
        if (!s.Music) {
            ReleaseSamples();
            StopMusic();
            FreeModule();
        }
        break;
    case 8:
        if (s.SoundEffects) break;
        s.SoundEffects = true;
        // The switch is set first because LoadSoundAndMusic returns at once while both are off.
        // With music already on everything is loaded, and the new mode alone is enough.
        if (!s.Music) LoadSoundAndMusic();
        b[7].State = 0;
        ApplySoundMode();
        b[8].State = 1;
        DrawButtons(8);
        break;
    case 9:
    case 10:
    case 11:
        b[9].State = 0;
        b[10].State = 0;
        b[11].State = 0;
        // Picks 9, 10 and 11 become speeds 0, 1 and 2.
        s.GameSpeed = static_cast<std::int16_t>(pick - 9);
        b[pick].State = 1;
        DrawButtons(8);
        break;
    case 12:
        if (!s.Music) break;
        s.Music = false;
        b[13].State = 0;
        b[12].State = 1;
        DrawButtons(8);
        ApplySoundMode();
        if (!s.SoundEffects) {
            StopMusic();
            FreeModule();
            ReleaseSamples();
        }
        break;
    case 13:
        if (s.Music) break;
        s.Music = true;
        // As with the effects, loading is needed only if both switches were off, and the switch
        // must be set before the call.
        if (!s.SoundEffects) LoadSoundAndMusic();
        b[12].State = 0;
        ApplySoundMode();
        b[13].State = 1;
        DrawButtons(8);
        break;
    case 14: {
        s.Volume = VolumeAt(MouseX);
        // With both switches off the volume is only stored; LoadSoundAndMusic applies it when
        // sound comes back.
        if (s.Music || s.SoundEffects) ApplyVolume();
        SetVolumeBar();
        DrawButtons(8);
        break;
    }
    default: break;
    }
}

void MainMenu() {
    DrawMainMenu();
    // Keys typed before the menu appeared are dropped, so they cannot act on it.
    FlushKeyboard();
    do {
        const std::int16_t pick = MenuFrameRead();
        if (pick > 0) {
            MenuClick();
            MainMenuAct(pick);
#ifdef __EMSCRIPTEN__
            // A page may be closed at any moment, and then the game's own save at the end
            // never comes: what a pick changed is kept at once.
            SaveSettingsIfChanged();
#endif
        }
        MenuFrameShow();
    } while (MenuGoesOn());
}
