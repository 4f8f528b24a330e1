// Waiting for one network message: every other message is thrown away, a keep-alive is a
// sign of life, Esc can give up where the caller allows it, and a network that stays silent
// for the link time-out ends the wait.
#pragma once

#include <cstdint>

#include "link/linkevents.h"
#include "link/net/netdriver.h"

// The keep-alive: a station that makes the others wait for it on purpose (its player at a
// "press any key" screen, player 1 gathering players) sends it about once a second. It is
// exactly what a poll of an empty network gives, so every waiting loop ignores it.
constexpr LinkMessage KeepAlive{0, 0, 0};
void SendKeepAliveNow();
// Sends a keep-alive when the last one went out `micros` or more ago (a second).
void SendKeepAliveEvery(std::uint64_t micros);
void SendKeepAliveEverySecond();

struct NetWaitRules {
    bool EscapeGivesUp = false; // Esc typed during the wait ends it
    bool TimesOut = true;       // the link time-out ends it
    bool ByRetrace = false;     // pause a whole retrace between looks (text screens)
};

// Waits until `wanted` accepts a message (given back in `arrival`): Done. Left when the
// player typed Esc, Lost when the network stayed silent. Messages it refuses are thrown away;
// every message, keep-alives too, is a sign of life. Once the roster stands, what comes from
// a node of no player is neither looked at nor a sign of life.
template <typename Wanted> LinkOutcome WaitNetArrival(Wanted wanted, NetArrival& arrival, NetWaitRules rules);

// One turn of a wait: takes the next arrival of a player (of anyone while the roster does not
// stand) if one waits (false otherwise). The watcher, where one is set, sees it first.
bool NextNetArrival(NetArrival& arrival);
using NetArrivalWatcher = void (*)(const NetArrival&);
void WatchNetArrivals(NetArrivalWatcher watcher);
// Between turns: checks Esc and silence, then sleeps until a packet arrives or one of them
// could end the wait (window kept alive).
// Returns Done while the wait should go on.
LinkOutcome NetWaitPause(NetWaitRules rules, std::uint64_t& silentSince);
// Something more to do in every pause of a wait (the join's watch on its stations): Done
// while the wait goes on.
using NetWaitTurn = LinkOutcome (*)();
void SetNetWaitTurn(NetWaitTurn turn);
std::uint64_t NetWaitStart();

template <typename Wanted>
LinkOutcome WaitNetArrival(Wanted wanted, NetArrival& arrival, NetWaitRules rules) {
    std::uint64_t silentSince = NetWaitStart();
    for (;;) {
        while (NextNetArrival(arrival)) {
            silentSince = NetWaitStart();
            if (wanted(arrival)) return LinkOutcome::Done;
        }
        const LinkOutcome end = NetWaitPause(rules, silentSince);
        if (end != LinkOutcome::Done) return end;
    }
}
