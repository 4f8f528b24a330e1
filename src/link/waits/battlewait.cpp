/*
 * Times one battle exchange at a time and tells a listener when it drags on. A Begins call resets
 * the clock, LinkWaitLook is polled while the exchange lasts and LinkWaitEnds closes it, all
 * through the file-level state below. On the ring, a watcher on net arrivals also notes the last
 * token, from which RingHolder works out whom to name.
 */
#include "link/waits/battlewait.h"

#include "link/net/netwait.h"
#include "link/ring/netring.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

namespace {

// A wait shorter than this is the ordinary pace of a link and is not worth a word.
constexpr std::uint64_t ShownAfterMicros = 500000;
constexpr int EscScanCode = 1;

LinkWaitListener Listener = nullptr;
bool UnderWay = false;
bool Shown = false;
std::uint64_t Began = 0;
std::uint64_t LastNews = 0;
// Kept after it is reported, because LinkWaitEnds sends the same news again with Resumed set.
LinkWaitNews Last;

// The ring: who the broadcast under way belongs to, and the token of the last ring message
// heard (kept from one broadcast to the next: the free ring that ends one starts the next).
bool OnRing = false;
Array1<bool, 16> Members{};
int Me = 0;
int Speaker = 0;
int LastToken = 0;

// Only a slot number 1..16, or a free ring with RingFree in both values as well, changes
// LastToken; after other messages the earlier token stands.
void NoteRingMessage(const NetArrival& a) {
    const LinkMessage& m = a.Message;
    if (m.Token >= 1 && m.Token <= 16)
        LastToken = m.Token;
    else if (m.Token == RingFree && m.Value1 == RingFree && m.Value2 == RingFree)
        LastToken = RingFree;
}

void Begin() {
    UnderWay = Listener != nullptr;
    Shown = false;
    Began = machine::RealTimeMicros();
}

} // namespace

void ListenToLinkWaits(LinkWaitListener listener) {
    Listener = listener;
    UnderWay = false;
    Shown = false;
    LastToken = 0;
}

void LinkWaitBegins() {
    OnRing = false;
    Begin();
}

void RingWaitBegins(const Array1<bool, 16>& members, int me, int speaker) {
    OnRing = true;
    Members = members;
    Me = me;
    Speaker = speaker;
    Begin();
    if (UnderWay) WatchNetArrivals(NoteRingMessage);
}

void LinkWaitEnds() {
    if (UnderWay && OnRing) WatchNetArrivals(nullptr);
    if (UnderWay && Shown && Listener) {
        Last.Resumed = true;
        Listener(Last);
    }
    UnderWay = false;
    Shown = false;
}

bool LinkWaitWatched() {
    return UnderWay && Listener != nullptr;
}

// The half second runs from Began, while SecondsLeft runs from the caller's silence, so the two
// can differ. Esc is not looked at until the wait is long enough to be shown.
bool LinkWaitLook(std::uint64_t silentSinceMicros) {
    if (!LinkWaitWatched()) return false;
    const std::uint64_t now = machine::RealTimeMicros();
    if (now - Began < ShownAfterMicros) return false;
    if (!Shown || now - LastNews >= LinkWaitLookMicros) {
        Last.Peer = OnRing ? RingHolder(Members, Me, Speaker, LastToken) : 0;
        Last.WaitedMillis = static_cast<std::uint32_t>((now - Began) / 1000);
        // A silence that starts after `now` counts as none; the unsigned subtraction would
        // otherwise wrap to a huge value and show 0 seconds.
        Last.SecondsLeft =
            SecondsLeft(LinkTimeoutSeconds(), now > silentSinceMicros ? now - silentSinceMicros : 0);
        Last.Resumed = false;
        Shown = true;
        LastNews = now;
        Listener(Last);
    }
    return KeyDown[EscScanCode] != 0;
}

int RingHolder(const Array1<bool, 16>& members, int me, int speaker, int lastToken) {
    const auto member = [&](int s) { return s >= 1 && s <= 16 && members[s]; };
    if (member(lastToken) && lastToken != me) return lastToken;
    if (lastToken == RingFree && member(speaker) && speaker != me) return speaker;
    if (!member(me)) return member(speaker) ? speaker : 0;
    // A member alone in the ring is its own predecessor, and then there is nobody to name.
    const int before = RingPredecessor(members, me);
    return before == me ? 0 : before;
}

std::uint32_t SecondsLeft(std::uint32_t timeoutSeconds, std::uint64_t silentMicros) {
    const std::uint64_t total = std::uint64_t{timeoutSeconds} * 1000000u;
    if (silentMicros >= total) return 0;
    // With a time-out of 15 s, 0.6 s of silence leaves 14.4 s and shows 15; 14.5 s of silence
    // shows 1.
    return static_cast<std::uint32_t>((total - silentMicros + 999999) / 1000000);
}

std::string LinkWaitLine(const std::string& name, std::uint32_t secondsLeft) {
    return "Waiting for " + name + "... " + std::to_string(secondsLeft) + " s, Esc leaves";
}
