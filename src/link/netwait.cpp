/*
 * Polls for network messages, paces the keep-alives and runs the pause between polls. A pause
 * looks for Esc, then for too long a silence, and sleeps only if neither ends the wait.
 */
#include "link/netwait.h"

#include "graphics/modes.h"
#include "link/linkwait.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

namespace {

std::uint64_t LastKeepAlive = 0;
bool KeepAliveSent = false;

// A packet usually comes within a millisecond or two of loopback; the window still wants its
// events at least this often.
constexpr std::uint64_t PauseMicros = 4000;

} // namespace

void SendKeepAliveNow() {
    SendNetMessage(KeepAlive.Token, KeepAlive.Value1, KeepAlive.Value2);
    LastKeepAlive = machine::RealTimeMicros();
    KeepAliveSent = true;
}

void SendKeepAliveEverySecond() {
    if (!NetworkReady) return;
    // The flag makes the first call send at once, whatever the clock reads.
    if (!KeepAliveSent || machine::RealTimeMicros() - LastKeepAlive >= 1000000) SendKeepAliveNow();
}

bool NextNetArrival(NetArrival& arrival) {
    return PollNetArrival(arrival);
}

std::uint64_t NetWaitStart() {
    LinkSilence s;
    LinkHeard(s);
    return s.Since;
}

NetWaitEnd NetWaitPause(NetWaitRules rules, std::uint64_t& silentSince) {
    // Keys typed before an Esc are read and lost.
    if (rules.EscapeGivesUp)
        while (KeyPressed())
            if (ReadKey() == 27) return NetWaitEnd::Escape;
    if (rules.TimesOut && LinkSilentTooLong(LinkSilence{silentSince})) return NetWaitEnd::Silent;
    if (rules.ByRetrace)
        WaitRetrace();
    else
        WaitNetMessage(machine::TimeMicros() + PauseMicros);
    // Got here means only that the wait goes on, not that a message came.
    return NetWaitEnd::Got;
}
