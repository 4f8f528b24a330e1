#include "battle/io/events.h"

#include "battle/io/outputledger.h"

BattleEventHooks BattleEvents;

// A frame simulated again tells the listener only what no earlier run of it told.
void NoteShipHit(int slot) {
    if (BattleEvents.ShipHit && GiveOnce(GivenKind::ShipHit, slot)) BattleEvents.ShipHit(slot);
}

void NoteShipDestroyed(int slot) {
    if (BattleEvents.ShipDestroyed && GiveOnce(GivenKind::ShipDestroyed, slot)) BattleEvents.ShipDestroyed(slot);
}

void NoteChatTyping(int slot, bool open) {
    if (BattleEvents.ChatTyping && GiveOnce(GivenKind::ChatTyping, slot, open)) BattleEvents.ChatTyping(slot, open);
}
