// Every wait of a link keeps the window alive and has an end. The player can give up with
// Esc where a wait allows it, and the other side's silence is measured in real seconds: a
// link whose other side says nothing for the link time-out (--link-timeout, 15 s unless set)
// is lost. A working link never comes near it, so it behaves exactly as it always did.
#pragma once

#include <cstdint>

// The silence of one wait, counted from its start or from the last sign of life.
struct LinkSilence {
    std::uint64_t Since = 0; // real microseconds
    std::uint64_t Began = 0; // when the wait started (its first LinkHeard)
    bool Started = false;
};

// Starts (or starts again, after something arrived) the count.
void LinkHeard(LinkSilence& silence);
// Whether the other side has now been silent for the whole link time-out.
bool LinkSilentTooLong(const LinkSilence& silence);
// Whether the player holds Esc in a wait that has already lasted a second (however recently
// the other side gave a sign of life): the other side is
// slow to answer and the player gives up. (A quick answer never sees the key, so Esc keeps
// its meaning in the battle.)
bool LinkEscapeWanted(const LinkSilence& silence);
// Seconds of the link time-out.
std::uint32_t LinkTimeoutSeconds();
