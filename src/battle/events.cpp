/*
 * Passes hits, destructions and chat typing to their hooks, and does nothing where a hook is null.
 */
#include "battle/events.h"

BattleEventHooks BattleEvents;

void NoteShipHit(int slot) {
    if (BattleEvents.ShipHit) BattleEvents.ShipHit(slot);
}

void NoteShipDestroyed(int slot) {
    if (BattleEvents.ShipDestroyed) BattleEvents.ShipDestroyed(slot);
}

void NoteChatTyping(int slot, bool open) {
    if (BattleEvents.ChatTyping) BattleEvents.ChatTyping(slot, open);
}
