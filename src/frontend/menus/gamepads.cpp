/*
 * Key tables for the two pads are built here and given to the machine according to one mode, kept
 * in Current. Every change of mode goes through Apply, whether it comes from a menu, a battle
 * event or a KeyboardOnlyScreen. InstallPadHooks ties the battle's events to these functions, and
 * PadOfSlot tells the rumble and chat handlers which pad, if any, belongs to a ship.
 */
#include "frontend/menus/gamepads.h"

#include "battle/io/events.h"
#include "battle/record/replay.h"
#include "battle/state/state.h"
#include "services/settings.h"

using machine::PadControl;
using machine::PadKey;
using machine::PadKeys;

namespace {

enum Mode { KeyboardOnly, Menus, Battle };
// Remembered so that KeyboardOnlyScreen can restore the mode it found and OnChatTyping can tell
// whether the battle keys are in force.
int Current = KeyboardOnly;

constexpr std::uint8_t MakeEsc = 0x01, MakeEnter = 0x1C, MakeSpace = 0x39, MakeR = 0x13, MakeT = 0x14;
constexpr std::uint8_t MakeUp = 0x48, MakeDown = 0x50, MakeLeft = 0x4B, MakeRight = 0x4D;

void SetBoth(const PadKeys& one, const PadKeys& two) {
    machine::PadSetKeys(1, one);
    machine::PadSetKeys(2, two);
}

void Apply(int mode) {
    Current = mode;
    switch (mode) {
    case Menus: SetBoth(MenuPadKeys(), MenuPadKeys()); break;
    case Battle:
        // GameKind is read at this moment, so it must be set before the battle starts; a later
        // change has no effect on the second pad until the next Apply.
        SetBoth(BattlePadKeys(1),
                BattleState.GameKind == TwoPlayersOneKeyboard ? BattlePadKeys(2) : PadKeys{});
        break;
    default: SetBoth(PadKeys{}, PadKeys{}); break;
    }
}

void Rumble(int slot, std::uint16_t low, std::uint16_t high, std::uint32_t ms) {
    // A played demo is watched, not flown.
    if (DemoPlaying()) return;
    if (const int pad = PadOfSlot(slot)) machine::PadRumble(pad, low, high, ms);
}

void OnHit(int slot) {
    Rumble(slot, HitRumbleLow, HitRumbleHigh, HitRumbleMs);
}

void OnDestroyed(int slot) {
    Rumble(slot, DestroyedRumbleLow, DestroyedRumbleHigh, DestroyedRumbleMs);
}

// A message is typed on the keyboard: the player's pad is silent until it is sent (its
// shoulders would type R and T into it, start an Esc).
void OnChatTyping(int slot, bool open) {
    // Outside battle mode a chat event is ignored, so the end of a message cannot put battle keys
    // on a menu.
    if (Current != Battle) return;
    if (const int pad = PadOfSlot(slot)) machine::PadSetKeys(pad, open ? PadKeys{} : BattlePadKeys(pad));
}

} // namespace

PadKeys MenuPadKeys() {
    PadKeys k;
    k[PadControl::Up] = {MakeUp, true};
    k[PadControl::Down] = {MakeDown, true};
    k[PadControl::Left] = {MakeLeft, true};
    k[PadControl::Right] = {MakeRight, true};
    k[PadControl::A] = {MakeSpace, false};
    k[PadControl::B] = {MakeEsc, false};
    k[PadControl::Start] = {MakeEnter, false};
    return k;
}

PadKeys BattlePadKeys(int player) {
    PadKeys k;
    // Any other number gets the same empty table that the keyboard-only mode uses, and
    // Settings.Keys is not indexed with it.
    if (player < 1 || player > 2) return k;
    const KeyBinding& b = Settings.Keys[player];
    // Bound keys are read as key-down entries, which a grey key and its keypad twin share.
    auto key = [](std::uint8_t make) { return PadKey{static_cast<std::uint8_t>(make & 0x7F), false}; };
    k[PadControl::Left] = key(b.AntiClockwise);
    k[PadControl::Right] = key(b.Clockwise);
    k[PadControl::Up] = key(b.Forward);
    k[PadControl::Down] = key(b.Reverse);
    k[PadControl::A] = key(b.Fire);
    k[PadControl::B] = key(b.Special);
    k[PadControl::LeftShoulder] = {MakeR, false};
    k[PadControl::RightShoulder] = {MakeT, false};
    k[PadControl::Start] = {MakeEsc, false};
    return k;
}

void PadsForMenus() {
    Apply(Menus);
}
void PadsForBattle() {
    Apply(Battle);
}
void PadsKeyboardOnly() {
    Apply(KeyboardOnly);
}

KeyboardOnlyScreen::KeyboardOnlyScreen() : Saved(Current) {
    Apply(KeyboardOnly);
}
KeyboardOnlyScreen::~KeyboardOnlyScreen() {
    // The tables are built anew from Settings, so keys bound while the screen was open take effect
    // here. Nested screens unwind in reverse order, each restoring the mode it found.
    Apply(Saved);
}

int PadOfSlot(int slot) {
    if (slot < 1 || slot > ShipSlots) return 0;
    // The local slot is tested first: when LocalSlot is 2, that player still holds pad 1.
    if (slot == BattleState.LocalSlot) return 1;
    if (slot == 2 && BattleState.GameKind == TwoPlayersOneKeyboard) return 2;
    return 0;
}

void InstallPadHooks() {
    BattleEvents.BattleStarts = PadsForBattle;
    BattleEvents.BattleEnds = PadsForMenus;
    BattleEvents.ShipHit = OnHit;
    BattleEvents.ShipDestroyed = OnDestroyed;
    BattleEvents.ChatTyping = OnChatTyping;
}
