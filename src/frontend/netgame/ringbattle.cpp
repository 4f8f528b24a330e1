#include "frontend/netgame/ringbattle.h"

#include <cstdint>
#include <cstdio>

#include "battle/io/input.h"
#include "battle/state/state.h"
#include "frontend/games/linkscreen.h"
#include "frontend/netgame/noteframes.h"
#include "frontend/netgame/outofstep.h"
#include "link/net/netwait.h"
#include "link/ring/departures.h"
#include "link/ring/netring.h"
#include "link/waits/battlewait.h"
#include "machine/options.h"
#include "services/keyboard.h"

namespace {

// The ring in a battle: the members the battle names, this station's own slot from
// LocalSlot. A ring that stays silent for the link time-out is lost; the battle then ends
// after its frame. So it does for this station when its player leaves a long wait with Esc:
// he has left the battle (and the others, hearing no more of him, give him up). A station
// given up during the broadcast makes the frame start again.
void BattleRing(const RingSlots& members, int speaker, std::uint8_t first, std::uint8_t second,
                std::uint8_t& resultFirst, std::uint8_t& resultSecond) {
    resultFirst = 0;
    resultSecond = 0;
    if (BattleLink.Lost || BattleLink.Left || BattleLink.OutOfStepAt != 0) return;
    RingWaitBegins(members, BattleState.LocalSlot, speaker);
    const LinkOutcome end = RingBroadcast(members, BattleState.LocalSlot, speaker, first, second);
    LinkWaitEnds();
    switch (end) {
    case LinkOutcome::Done:
        resultFirst = first;
        resultSecond = second;
        return;
    case LinkOutcome::Rearranged: BattleLink.Regather = true; return;
    case LinkOutcome::Left:
        BattleLink.Left = true;
        FlushKeyboard();
        return;
    default:
        if (BattleLink.OutOfStepAt != 0) return; // stopped out of step: no loss of the link
        BattleLink.Lost = true;
        ReportLinkLost(RingSilentEvent());
        return;
    }
}

int Players = 0;

// While this station keeps the others waiting on purpose (loading, "press any key"), it says
// it is there often enough never to be taken for gone.
void StillHere() {
    SendKeepAliveEvery(DepartureSilenceMicros / 6);
}

std::uint16_t FrameStarts(std::uint32_t frame, const RingSlots& members) {
    if (frame == 1) DeparturesStart(KeptGame(), BattleState.LocalSlot, Players);
    DeparturesGathering(frame, members);
    const std::uint16_t leaving = DeparturesLeavingAt(frame);
    TraceStationsLeaving(leaving, frame);
    return leaving;
}

bool Settled(std::uint32_t frame, FrameInputs& inputs) {
    NoteRecord r;
    if (!DeparturesSettled(frame, r)) return false;
    inputs = FrameFromNote(r);
    return true;
}

void Gathered(std::uint32_t frame, const FrameInputs& inputs) {
    DeparturesGathered(frame, NoteFromFrame(inputs));
    OutOfStepGathered(frame, inputs);
}

} // namespace

void PlugRingIntoBattle(int players) {
    BattleLink = BattleLinkPort{};
    BattleLink.Ring = BattleRing;
    BattleLink.Idle = StillHere;
    BattleLink.RingFrameStarts = FrameStarts;
    BattleLink.RingSettled = Settled;
    BattleLink.RingGathered = Gathered;
    Players = players;
    PlugOutOfStepWatch(players);
}

void UnplugRing() {
    UnplugOutOfStepWatch();
    DeparturesStop();
    BattleLink = BattleLinkPort{};
}
