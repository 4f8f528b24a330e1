// The battle's long waits on the other players. A battle frame cannot go on before every
// player's inputs are in, so a slow or stopped machine holds up everyone else; once such a
// wait has lasted half a second the player is told who is being waited for and how long the
// link still waits, and may leave with Esc. The link only says so (it draws nothing): the
// front end listens while a battle runs and puts the line on the battle screen.
#pragma once

#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

// What a long wait of the battle's link has to say, about every tenth of a second.
struct LinkWaitNews {
    int Peer = 0; // the ring: the slot of the player waited for; 0: the other
                  // player of a serial or modem link
    std::uint32_t WaitedMillis = 0;
    std::uint32_t SecondsLeft = 0; // before the link time-out ends the wait
    bool Resumed = false;          // the wait is over (Peer and the counts are those of the last news)
    bool operator==(const LinkWaitNews&) const = default;
};
using LinkWaitListener = void (*)(const LinkWaitNews&);

// The front end listens while a battle runs (nullptr: nobody does, and nothing is reported).
// Listening starts the count of ring messages afresh.
void ListenToLinkWaits(LinkWaitListener listener);

// Around one battle exchange: the serial link's frame (the other player), or one ring
// broadcast (the player whose turn it is, from the last ring message heard). Ends reports
// Resumed when the wait had been reported.
void LinkWaitBegins();
void RingWaitBegins(const Array1<bool, 16>& members, int me, int speaker);
void LinkWaitEnds();

// Whether a battle exchange is under way and somebody listens.
bool LinkWaitWatched();
// How often a watched wait looks in.
constexpr std::uint64_t LinkWaitLookMicros = 100000;
// Called by the link's waiting loops between their looks at the line, with the start of the
// silence they count: reports the wait once it is long, and says whether the player holds
// Esc while it is shown (the wait is then given up).
bool LinkWaitLook(std::uint64_t silentSinceMicros);

// Who holds up a ring broadcast: the player named by the last ring message heard (a token:
// that player passes it on next; the free ring: the speaker speaks next). Without a telling
// message it is the one this station takes its message from: the speaker for a station
// outside the ring, the member before it for a member. 0 when there is nobody.
int RingHolder(const Array1<bool, 16>& members, int me, int speaker, int lastToken);

// Whole seconds left of a time-out of `timeoutSeconds` after `silentMicros` of silence,
// rounded up (so the count shows the time-out itself at first and 1 in its last second).
std::uint32_t SecondsLeft(std::uint32_t timeoutSeconds, std::uint64_t silentMicros);

// The line the battle screen shows: "Waiting for NAME... 12 s, Esc leaves".
std::string LinkWaitLine(const std::string& name, std::uint32_t secondsLeft);
