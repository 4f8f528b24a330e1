#include "frontend/menus/keyscreens.h"

#include <string>

#include "frontend/menus/gamepads.h"
#include "frontend/screens/menus.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "services/keyboard.h"
#include "services/settings.h"

bool KeyCodeBindable(std::uint8_t code) {
    return (code >= 14 && code <= 58) || (code >= 69 && code <= 83);
}

namespace {

// Ctrl, both Shifts and Alt put nothing into the keystroke queue by themselves.
constexpr std::uint8_t Modifiers[] = {29, 42, 54, 56};

} // namespace

std::uint8_t CaptureKey() {
    // A modifier pressed and released with no other key between counts as that key, so the
    // game's own fire and special keys (Ctrl, right Shift) can be bound again.
    std::uint8_t alone = 0;
    while (!KeyPressed()) {
        WaitRetrace();
        std::uint8_t held = 0;
        int others = 0;
        for (int k = 1; k <= 127; ++k) {
            if (KeyDown[k] != 1) continue;
            bool modifier = false;
            for (std::uint8_t m : Modifiers) modifier |= k == m;
            if (modifier)
                held = static_cast<std::uint8_t>(k);
            else
                ++others;
        }
        if (others > 0) {
            alone = 0;
        } else if (held != 0) {
            if (alone == 0) alone = held;
        } else if (alone != 0) {
            FlushKeyboard();
            return alone;
        }
    }
    std::uint8_t code = 0;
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
    DrawTextOpaque(90, 230, VisiblePage, 1, 0, std::string(40, ' '));
    return false;
}

namespace {

// The bindings as they were before the key screen now showing, put back when the window is
// closed in the middle of it: only a completed key screen changes them.
KeyBinding Before;
int Editing = 0;
machine::CloseHandler ClosedBefore = nullptr;

void ClosedInKeyScreen() {
    Settings.Keys[Editing] = Before;
    Editing = 0;
    if (ClosedBefore) ClosedBefore();
}

void DefineKeys(int player) {
    KeyBinding& k = Settings.Keys[player];
    Before = k;
    Editing = player;
    ClosedBefore = machine::CurrentCloseHandler();
    machine::SetCloseHandler(ClosedInKeyScreen);
    // The old turning, forward and fire keys must not block their own replacement.
    k.AntiClockwise = 0;
    k.Clockwise = 0;
    k.Forward = 0;
    k.Fire = 0;
    ClearWholePage(VisiblePage);
    DrawText(110, 70, VisiblePage, 1, player == 1 ? "PLAYER 1 KEYS" : "PLAYER 2 KEYS");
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
    // A handler that already ran has taken itself out; only a waiting one is put back.
    if (Editing != 0) machine::SetCloseHandler(ClosedBefore);
    Editing = 0;
}

} // namespace

void DefineKeysPlayer1() {
    DefineKeys(1);
}
void DefineKeysPlayer2() {
    DefineKeys(2);
}
