#include "link/netring.h"

#include "link/netwait.h"

namespace {

constexpr std::uint8_t RingFree = 17;

RingEnd Ended(NetWaitEnd e) {
    return e == NetWaitEnd::Escape ? RingEnd::Escape : RingEnd::Silent;
}

} // namespace

int RingSuccessor(const RingMembers& members, int q) {
    for (int step = 1; step <= 16; ++step) {
        const int p = (q - 1 + step) % 16 + 1;
        if (members[p]) return p;
    }
    return 0;
}

RingEnd RingBroadcast(const RingMembers& members, int me, int speaker, std::uint8_t& first,
                      std::uint8_t& second, bool escapeGivesUp) {
    const NetWaitRules rules{escapeGivesUp, true, false};
    NetArrival a;
    auto token = [&a](int t) { return [&a, t](const NetArrival& x) { return x.Message.Token == t; }; };
    const int next = RingSuccessor(members, speaker);
    if (next == 0) return RingEnd::Done; // nobody left to speak: nothing is sent or awaited
    if (me < 1 || me > 16 || !members[me]) {
        // Listening only. The ring is free before the speaker starts; the speaker's own send
        // is the first message after it addressed to its successor.
        if (auto e = WaitNetArrival(token(RingFree), a, rules); e != NetWaitEnd::Got) return Ended(e);
        if (auto e = WaitNetArrival(token(next), a, rules); e != NetWaitEnd::Got) return Ended(e);
        first = a.Message.Value1;
        second = a.Message.Value2;
        return RingEnd::Done;
    }
    if (me == speaker) {
        if (auto e = WaitNetArrival(token(RingFree), a, rules); e != NetWaitEnd::Got) return Ended(e);
        SendNetMessage(static_cast<std::uint8_t>(next), first, second);
        if (auto e = WaitNetArrival(token(speaker), a, rules); e != NetWaitEnd::Got) return Ended(e);
        SendNetMessage(RingFree, RingFree, RingFree);
    } else {
        if (auto e = WaitNetArrival(token(me), a, rules); e != NetWaitEnd::Got) return Ended(e);
        SendNetMessage(static_cast<std::uint8_t>(RingSuccessor(members, me)), a.Message.Value1,
                       a.Message.Value2);
    }
    first = a.Message.Value1;
    second = a.Message.Value2;
    return RingEnd::Done;
}
