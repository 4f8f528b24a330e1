#include "link/netring.h"

#include <cstring>

#include "link/netwait.h"

namespace {

// Senders a listener tells apart: the sixteen stations and a few strangers.
constexpr int Remembered = 24;

bool SameNode(const std::uint8_t* x, const std::uint8_t* y) {
    return std::memcmp(x, y, 6) == 0;
}

// What a listening station last heard from each sender, and whether it came after that
// sender's last free ring.
struct Heard {
    NetArrival Last;
    bool Fresh = false;
};
Heard Sender[Remembered];
int Senders = 0;

// Broadcasts are counted from the start of a game's ring, and so are the free rings heard:
// broadcast k may start after the k-th free ring. A station that took its token before the
// previous free ring reached it (two senders overtaking each other) waits for that one
// instead of taking an older one.
std::uint32_t BroadcastsDone = 0;
std::uint32_t FreeRingsHeard = 0;

bool IsFreeRing(const LinkMessage& m) {
    return m.Token == RingFree && m.Value1 == RingFree && m.Value2 == RingFree;
}

// A wait's test that also counts the free rings going past.
template <typename Wanted> auto Counted(Wanted wanted) {
    return [wanted](const NetArrival& x) {
        if (IsFreeRing(x.Message)) ++FreeRingsHeard;
        return wanted(x);
    };
}

LinkOutcome Broadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                      std::uint8_t& second, bool escapeGivesUp);

// The sender's entry, a new one if there is room; nullptr when the table is full.
Heard* HeardFrom(const std::uint8_t* node) {
    for (int k = 0; k < Senders; ++k)
        if (SameNode(Sender[k].Last.Node, node)) return &Sender[k];
    if (Senders == Remembered) return nullptr;
    Heard& h = Sender[Senders++];
    h = Heard{};
    std::memcpy(h.Last.Node, node, 6);
    return &h;
}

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

void RingStart() {
    BroadcastsDone = 0;
    FreeRingsHeard = 0;
    Senders = 0;
}

LinkOutcome RingBroadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                          std::uint8_t& second, bool escapeGivesUp) {
    const LinkOutcome end = Broadcast(members, me, speaker, first, second, escapeGivesUp);
    if (end == LinkOutcome::Done) ++BroadcastsDone;
    return end;
}

namespace {

LinkOutcome Broadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                      std::uint8_t& second, bool escapeGivesUp) {
    const NetWaitRules rules{escapeGivesUp, true, false};
    NetArrival a;
    auto token = [](int t) { return Counted([t](const NetArrival& x) { return x.Message.Token == t; }); };
    const int next = RingSuccessor(members, speaker);
    if (next == 0) return LinkOutcome::Done; // nobody left to speak: nothing is sent or awaited
    if (me < 1 || me > 16 || !members[me]) {
        // Listening only. Every broadcast ends with the speaker's free ring, and the last
        // message the speaker sent before it is its own first send, which carries the values.
        // Packets of one sender arrive in the order sent, but those of two senders that
        // follow each other closely may come the other way round, so the broadcast is found
        // by its sender, not by its place among the others'. This station's own free ring,
        // the end of the broadcast in which it left, belongs to no broadcast it listens to.
        for (;;) {
            if (auto e = WaitNetArrival(Counted([](const NetArrival& x) { return x.Message.Token != 0; }), a,
                                        rules);
                e != LinkOutcome::Done)
                return e;
            if (SameNode(a.Node, OwnAddress + 4)) continue;
            Heard* h = HeardFrom(a.Node);
            if (!IsFreeRing(a.Message)) {
                if (h) *h = Heard{a, true};
                continue;
            }
            // A free ring from a sender not heard since the last broadcast ends one that
            // this station took part in itself, or a stranger's.
            if (!h || !h->Fresh) continue;
            h->Fresh = false;
            first = h->Last.Message.Value1;
            second = h->Last.Message.Value2;
            return LinkOutcome::Done;
        }
    }
    // A member takes part in every broadcast to its end: what a listener remembered is over.
    Senders = 0;
    if (me == speaker) {
        const std::uint32_t number = BroadcastsDone + 1;
        if (FreeRingsHeard < number) {
            auto free = Counted([number](const NetArrival&) { return FreeRingsHeard >= number; });
            if (auto e = WaitNetArrival(free, a, rules); e != LinkOutcome::Done) return e;
        }
        SendNetMessage(static_cast<std::uint8_t>(next), first, second);
        if (auto e = WaitNetArrival(token(speaker), a, rules); e != LinkOutcome::Done) return e;
        SendNetMessage(RingFree, RingFree, RingFree);
    } else {
        if (auto e = WaitNetArrival(token(me), a, rules); e != LinkOutcome::Done) return e;
        SendNetMessage(static_cast<std::uint8_t>(RingSuccessor(members, me)), a.Message.Value1,
                       a.Message.Value2);
    }
    first = a.Message.Value1;
    second = a.Message.Value2;
    return LinkOutcome::Done;
}

} // namespace
