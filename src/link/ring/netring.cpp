#include "link/ring/netring.h"

#include <cstring>
#include <deque>
#include <utility>

#include "link/net/netstations.h"
#include "link/net/netwait.h"

namespace {

// Senders a station tells apart: the sixteen stations and a few more.
constexpr int Remembered = 24;
// Broadcasts a listener may fall behind one sender by (reordered datagrams).
constexpr std::size_t EndsKept = 16;

bool SameNode(const std::uint8_t* x, const std::uint8_t* y) {
    return std::memcmp(x, y, 6) == 0;
}

// What a station heard from each sender since the ring started. A sender's packets arrive
// in the order it sent them, so its n-th free ring ends the n-th broadcast it spoke, and the
// message it sent last before that free ring is the one that carried the values.
struct Heard {
    std::uint8_t Node[6] = {};
    std::uint32_t FreeRings = 0;
    LinkMessage Last;
    bool HasLast = false;
    std::deque<std::pair<std::uint32_t, LinkMessage>> Ends; // (free ring's number, values)
};
Heard Sender[Remembered];
int Senders = 0;
// How many free rings each player has sent since the ring started, by the broadcasts every
// station has been through (player 1's opening one included).
Array1<std::uint32_t, 16> FreedBy{};
int LastSpeaker = 1; // whose free ring starts the next broadcast

// Broadcasts are counted from the start of a game's ring, and so are the free rings heard:
// broadcast k may start after the k-th free ring. A station that took its token before the
// previous free ring reached it (two senders overtaking each other) waits for that one
// instead of taking an older one.
std::uint32_t BroadcastsDone = 0;
std::uint32_t FreeRingsHeard = 0;

bool IsFreeRing(const LinkMessage& m) {
    return m.Token == RingFree && m.Value1 == RingFree && m.Value2 == RingFree;
}

// The sender's entry, a new one if there is room (in place of a stranger heard before the
// roster stood, when the table is full); nullptr when there is none.
Heard* HeardFrom(const std::uint8_t* node) {
    for (int k = 0; k < Senders; ++k)
        if (SameNode(Sender[k].Node, node)) return &Sender[k];
    Heard* free = Senders < Remembered ? &Sender[Senders++] : nullptr;
    for (int k = 0; !free && StationsStanding() && k < Senders; ++k)
        if (StationSlot(Sender[k].Node) == 0) free = &Sender[k];
    if (!free) return nullptr;
    Heard& h = *free;
    h = Heard{};
    std::memcpy(h.Node, node, 6);
    return &h;
}

// What a player of the standing roster sent; nullptr while nothing was heard from it.
Heard* HeardFromPlayer(int slot) {
    for (int k = 0; k < Senders; ++k)
        if (StationSlot(Sender[k].Node) == slot) return &Sender[k];
    return nullptr;
}

void Note(const NetArrival& x) {
    if (x.Message.Token == 0 || SameNode(x.Node, OwnAddress + 4)) return;
    Heard* h = HeardFrom(x.Node);
    if (!h) return;
    if (!IsFreeRing(x.Message)) {
        h->Last = x.Message;
        h->HasLast = true;
        return;
    }
    ++h->FreeRings;
    if (!h->HasLast) return;
    h->HasLast = false;
    h->Ends.emplace_back(h->FreeRings, h->Last);
    if (h->Ends.size() > EndsKept) h->Ends.pop_front();
}

// A wait's test that also counts the free rings going past and notes every sender's.
template <typename Wanted> auto Counted(Wanted wanted) {
    return [wanted](const NetArrival& x) {
        if (IsFreeRing(x.Message)) ++FreeRingsHeard;
        Note(x);
        return wanted(x);
    };
}

LinkOutcome Broadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                      std::uint8_t& second, bool escapeGivesUp);

} // namespace

int RingSuccessor(const RingMembers& members, int q) {
    for (int step = 1; step <= 16; ++step) {
        const int p = (q - 1 + step) % 16 + 1;
        if (members[p]) return p;
    }
    return 0;
}

LinkEvent RingSilentEvent() {
    return LinkSilentEvent("the network ring");
}

int RingPredecessor(const RingMembers& members, int q) {
    for (int step = 1; step <= 16; ++step) {
        const int p = (q + 15 - step) % 16 + 1;
        if (members[p]) return p;
    }
    return 0;
}

void RingStart() {
    BroadcastsDone = 0;
    FreeRingsHeard = 0;
    Senders = 0;
    for (int s = 1; s <= 16; ++s) FreedBy[s] = 0;
    LastSpeaker = 1;
}

void RingReopen(int opener) {
    RingStart();
    FreedBy[1] = 0;
    FreedBy[opener] = 1;
    LastSpeaker = opener;
}

void RingOpen(int me) {
    RingStart();
    FreedBy[1] = 1;
    if (me == 1) SendNetMessage(RingFree, RingFree, RingFree);
}

LinkOutcome RingBroadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                          std::uint8_t& second, bool escapeGivesUp) {
    const LinkOutcome end = Broadcast(members, me, speaker, first, second, escapeGivesUp);
    if (end == LinkOutcome::Done) {
        ++BroadcastsDone;
        if (RingSuccessor(members, speaker) != 0) {
            ++FreedBy[speaker];
            LastSpeaker = speaker;
        }
    }
    return end;
}

namespace {

LinkOutcome Broadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                      std::uint8_t& second, bool escapeGivesUp) {
    const NetWaitRules rules{escapeGivesUp, true, false};
    NetArrival a;
    const int next = RingSuccessor(members, speaker);
    if (next == 0) return LinkOutcome::Done; // nobody left to speak: nothing is sent or awaited
    if (me < 1 || me > 16 || !members[me]) {
        // Listening only. Every broadcast ends with the speaker's free ring, and the last
        // message the speaker sent before it is its own first send, which carries the values.
        // Packets of two senders may come the other way round, a whole broadcast or more
        // apart, so the broadcast is found by its speaker's address and the number of its
        // free ring, never by its place among the others'.
        const std::uint32_t ending = FreedBy[speaker] + 1;
        auto ended = [&] {
            Heard* h = HeardFromPlayer(speaker);
            if (!h) return false;
            while (!h->Ends.empty() && h->Ends.front().first < ending) h->Ends.pop_front();
            if (h->Ends.empty() || h->Ends.front().first != ending) return false;
            first = h->Ends.front().second.Value1;
            second = h->Ends.front().second.Value2;
            return true;
        };
        if (ended()) return LinkOutcome::Done;
        return WaitNetArrival(Counted([&](const NetArrival&) { return ended(); }), a, rules);
    }
    const int before = RingPredecessor(members, me);
    auto turn = [before](int t) {
        return Counted(
            [t, before](const NetArrival& x) { return x.Message.Token == t && FromPlayer(x, before); });
    };
    if (me == speaker) {
        // The ring is free once the last broadcast's speaker has freed it; until the roster
        // stands (and for this station's own free ring) that is the free ring counted last.
        const std::uint32_t number = BroadcastsDone + 1;
        const int last = LastSpeaker;
        auto freed = [number, last, me] {
            if (!StationsStanding() || last == me) return FreeRingsHeard >= number;
            const Heard* h = HeardFromPlayer(last);
            return h && h->FreeRings >= FreedBy[last];
        };
        if (!freed()) {
            if (auto e = WaitNetArrival(Counted([&](const NetArrival&) { return freed(); }), a, rules);
                e != LinkOutcome::Done)
                return e;
        }
        SendNetMessage(static_cast<std::uint8_t>(next), first, second);
        if (auto e = WaitNetArrival(turn(speaker), a, rules); e != LinkOutcome::Done) return e;
        SendNetMessage(RingFree, RingFree, RingFree);
    } else {
        if (auto e = WaitNetArrival(turn(me), a, rules); e != LinkOutcome::Done) return e;
        SendNetMessage(static_cast<std::uint8_t>(RingSuccessor(members, me)), a.Message.Value1,
                       a.Message.Value2);
    }
    first = a.Message.Value1;
    second = a.Message.Value2;
    return LinkOutcome::Done;
}

} // namespace
