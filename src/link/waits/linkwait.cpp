/*
 * Keeps the two clocks of a link wait, the silence since the last sign of life and the whole wait,
 * and builds the Lost events that end one. LinkHeard must run before either clock is tested.
 */
#include "link/waits/linkwait.h"

#include "link/linkevents.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

void LinkHeard(LinkSilence& silence) {
    silence.Since = machine::RealTimeMicros();
    // Began is set once, so news from the other side restarts the silence but not Esc's one
    // second.
    if (!silence.Started) silence.Began = silence.Since;
    silence.Started = true;
}

std::uint32_t LinkTimeoutSeconds() {
    return machine::Options.LinkTimeoutSec;
}

bool LinkSilentTooLong(const LinkSilence& silence) {
    return machine::RealTimeMicros() - silence.Since >= std::uint64_t{LinkTimeoutSeconds()} * 1000000u;
}

bool LinkEscapeWanted(const LinkSilence& silence) {
    return KeyDown[1] != 0 && machine::RealTimeMicros() - silence.Began >= 1000000u;
}

LinkEvent LinkSilentEvent(const std::string& what) {
    return {LinkEventKind::Lost, what, static_cast<int>(LinkTimeoutSeconds())};
}

LinkEvent LinkGivenUpEvent(const std::string& what) {
    return {LinkEventKind::Lost, what, 0};
}

LinkEvent LinkClosedEvent(const std::string& what) {
    return {LinkEventKind::Lost, what, LinkClosed};
}
