#include "link/net/netwait.h"

#include <algorithm>

#include "graphics/modes.h"
#include "link/net/netstations.h"
#include "link/ring/departures.h"
#include "link/waits/battlewait.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

namespace {

std::uint64_t LastKeepAlive = 0;
bool KeepAliveSent = false;
NetArrivalWatcher Watcher = nullptr;
NetWaitTurn Turn = nullptr;

// Where Esc may end a wait the keyboard is looked at about once a retrace; a packet ends the
// sleep at once whatever the step.
constexpr std::uint64_t KeyLookMicros = 14000;
// A wait that nothing but a packet can end still comes up now and then.
constexpr std::uint64_t LongestSleepMicros = 1000000;

// How long a wait may sleep before something other than a packet could end it.
std::uint64_t SleepMicros(NetWaitRules rules, std::uint64_t silentSince) {
    std::uint64_t span = LongestSleepMicros;
    if (rules.TimesOut) {
        const std::uint64_t end = silentSince + std::uint64_t{LinkTimeoutSeconds()} * 1000000u;
        const std::uint64_t now = machine::RealTimeMicros();
        span = std::min(span, end > now ? end - now : 0);
    }
    if (rules.EscapeGivesUp) span = std::min(span, KeyLookMicros);
    if (DeparturesActive()) span = std::min(span, DepartureTurnMicros);
    if (LinkWaitWatched()) span = std::min(span, LinkWaitLookMicros);
    return span;
}

} // namespace

void SendKeepAliveNow() {
    SendNetMessage(KeepAlive.Token, KeepAlive.Value1, KeepAlive.Value2);
    LastKeepAlive = machine::RealTimeMicros();
    KeepAliveSent = true;
}

void SendKeepAliveEvery(std::uint64_t micros) {
    if (!NetworkReady) return;
    if (!KeepAliveSent || machine::RealTimeMicros() - LastKeepAlive >= micros) SendKeepAliveNow();
}

void SendKeepAliveEverySecond() {
    SendKeepAliveEvery(1000000);
}

void SetNetWaitTurn(NetWaitTurn turn) {
    Turn = turn;
}

void WatchNetArrivals(NetArrivalWatcher watcher) {
    Watcher = watcher;
}

bool NextNetArrival(NetArrival& arrival) {
    while (PollNetArrival(arrival)) {
        if (!FromStation(arrival)) continue;
        DeparturesHeard(arrival.Node, arrival.Game);
        // What is left of a battle's round before a station left it is of no use any more.
        if (!DeparturesRoundAdmits(arrival.Game)) continue;
        if (Watcher) Watcher(arrival);
        return true;
    }
    return false;
}

std::uint64_t NetWaitStart() {
    LinkSilence s;
    LinkHeard(s);
    return s.Since;
}

LinkOutcome NetWaitPause(NetWaitRules rules, std::uint64_t& silentSince) {
    if (LinkWaitLook(silentSince)) return LinkOutcome::Left;
    if (rules.EscapeGivesUp)
        while (KeyPressed())
            if (ReadKey() == 27) return LinkOutcome::Left;
    if (rules.TimesOut && LinkSilentTooLong(LinkSilence{silentSince})) return LinkOutcome::Lost;
    if (const LinkOutcome e = DeparturesTend(machine::RealTimeMicros() - silentSince); e != LinkOutcome::Done)
        return e;
    if (Turn)
        if (const LinkOutcome e = Turn(); e != LinkOutcome::Done) return e;
    if (rules.ByRetrace)
        WaitRetrace();
    else
        WaitNetMessage(machine::TimeMicros() + SleepMicros(rules, silentSince));
    return LinkOutcome::Done;
}
