// The players' gamepads: which keys their buttons press on each kind of screen, and the rumble
// of a player's own ship being hit or destroyed. The machine turns the pads into key presses;
// this decides which keys, so the game itself goes on reading only keys.
#pragma once

#include <cstdint>

#include "machine/pads/pads.h"

// Menus and screens: D-pad and stick steer the pointer as the arrow keys do, a picks (Space),
// b goes back (Esc), start is the key a screen waiting for any key waits for (Enter).
machine::PadKeys MenuPadKeys();
// A battle: pad `player` (1 or 2) presses that player's bound keys (turn, thrust, reverse, fire
// with a, special with b), R and T on the shoulders and Esc on start.
machine::PadKeys BattlePadKeys(int player);

// The keys of both pads for the menus, for the battle about to start (by its GameKind: the
// second pad flies only in the two-player keyboard game), or none at all (keyboard only).
void PadsForMenus();
void PadsForBattle();
void PadsKeyboardOnly();

// Text entry and key capture are keyboard work: while one of these lives the pads press no
// keys; afterwards they press what they pressed before.
class KeyboardOnlyScreen {
  public:
    KeyboardOnlyScreen();
    ~KeyboardOnlyScreen();
    KeyboardOnlyScreen(const KeyboardOnlyScreen&) = delete;
    KeyboardOnlyScreen& operator=(const KeyboardOnlyScreen&) = delete;

  private:
    int Saved;
};

// Rumble of a player's own ship.
constexpr std::uint16_t HitRumbleLow = 0x4000, HitRumbleHigh = 0xA000;
constexpr std::uint32_t HitRumbleMs = 150;
constexpr std::uint16_t DestroyedRumbleLow = 0xFFFF, DestroyedRumbleHigh = 0xC000;
constexpr std::uint32_t DestroyedRumbleMs = 800;

// The pad (1 or 2) whose player flies slot `slot` in the battle under way; 0 for none.
int PadOfSlot(int slot);

// Listens to the battle: pad keys at its start and end and while its player types a message,
// rumble for hits and deaths.
void InstallPadHooks();
