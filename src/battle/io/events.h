// What the battle tells whoever listens: a battle starting and ending, a ship being hit or
// destroyed, a player's message line opening and closing. The front end listens (gamepad keys
// and rumble); the battle neither waits for nor depends on a listener, and a listener must not
// change the battle.
#pragma once

struct BattleEventHooks {
    void (*BattleStarts)() = nullptr;                  // before the first frame
    void (*BattleEnds)() = nullptr;                    // after the last frame
    void (*ShipHit)(int slot) = nullptr;               // ship `slot` took damage
    void (*ShipDestroyed)(int slot) = nullptr;         // ship `slot` started dying (shot, wrecked or Esc)
    void (*ChatTyping)(int slot, bool open) = nullptr; // slot's message line opened or sent
};
extern BattleEventHooks BattleEvents;

// Tell the listener, if there is one.
void NoteShipHit(int slot);
void NoteShipDestroyed(int slot);
void NoteChatTyping(int slot, bool open);
