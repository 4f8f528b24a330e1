/*
 * Asks a player for six ship keys in turn and stores them in `Settings.Keys`. `DefineKeys` repeats
 * `CaptureKey` for each row until `KeyAcceptable` agrees, then writes the code at once, so a key
 * just given for turning, forward or fire is already refused for the rows after it.
 */
#include "frontend/keyscreens.h"

#include <string>

#include "frontend/gamepads.h"
#include "frontend/menus.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"
#include "services/settings.h"

// Both ranges include their ends, so 58 and 69 pass while 59 to 68 do not. `CaptureKey` scans the
// same ranges.
bool KeyCodeBindable(std::uint8_t code) {
    return (code >= 14 && code <= 58) || (code >= 69 && code <= 83);
}

std::uint8_t CaptureKey() {
    while (!KeyPressed()) WaitRetrace();
    std::uint8_t code = 0;
    // The scan does not stop at the first hit, so the highest code held wins: with 30 and 75 down,
    // 75 is returned. A press outside both ranges leaves 0, which `KeyAcceptable` refuses.
    for (int k = 14; k <= 58; ++k)
        if (KeyDown[k] == 1) code = static_cast<std::uint8_t>(k);
    for (int k = 69; k <= 83; ++k)
        if (KeyDown[k] == 1) code = static_cast<std::uint8_t>(k);
    FlushKeyboard();
    return code;
}

bool KeyAcceptable(std::uint8_t code) {
    const KeyBinding& a = Settings.Keys[1];
    const KeyBinding& b = Settings.Keys[2];
    const bool refused = code == 0 || code == a.AntiClockwise || code == a.Clockwise || code == a.Fire ||
                         code == a.Forward || code == b.AntiClockwise || code == b.Clockwise ||
                         code == b.Fire || code == b.Forward;
    if (!refused) return true;
    DrawText(90, 230, VisiblePage, 1, "INVALID OR ALREADY IN USE");
    // The pause is paced by the retrace so that the message stays readable on any machine.
    for (int i = 0; i < 30; ++i) {
        CopyPage(BackgroundPage(), HiddenPage);
        WaitRetrace();
    }
    // Forty opaque spaces wipe the message off the visible page.
    DrawTextOpaque(90, 230, VisiblePage, 1, 0, std::string(40, ' '));
    return false;
}

namespace {

void DefineKeys(int player) {
    KeyBinding& k = Settings.Keys[player];
    // The old turning, forward and fire keys must not block their own replacement.
    k.AntiClockwise = 0;
    k.Clockwise = 0;
    k.Forward = 0;
    k.Fire = 0;
    ClearWholePage(VisiblePage);
    DrawText(110, 70, VisiblePage, 1, player == 1 ? "PLAYER 1 KEYS" : "PLAYER 2 KEYS");
    // `Key` points into the settings, so the loop stores each answer directly.
    struct Row {
        const char* Label;
        std::int16_t Y;
        std::uint8_t* Key;
    };
    const Row rows[] = {
        {"ANTI CLOCKWISE : ", 100, &k.AntiClockwise},
        {"CLOCKWISE : ", 120, &k.Clockwise},
        {"FORWARD : ", 140, &k.Forward},
        {"REVERSE : ", 160, &k.Reverse},
        {"FIRE : ", 180, &k.Fire},
        {"SPECIAL : ", 200, &k.Special},
    };
    const KeyboardOnlyScreen keysOnly; // a pad's button would be taken for the key it stands for
    for (const Row& r : rows) {
        DrawText(110, r.Y, VisiblePage, 2, r.Label);
        std::uint8_t code;
        do code = CaptureKey();
        while (!KeyAcceptable(code));
        *r.Key = code;
        DrawText(220, r.Y, VisiblePage, 2, KeyName(code));
    }
}

} // namespace

void DefineKeysPlayer1() {
    DefineKeys(1);
}
void DefineKeysPlayer2() {
    DefineKeys(2);
}
