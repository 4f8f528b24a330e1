/*
 * Measures how long the other side of a link has been silent: LinkHeard stamps the moment, and
 * both checks compare the real-time clock with that stamp.
 */
#include "link/linkwait.h"

#include <cstdio>

#include "machine/options.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

void LinkHeard(LinkSilence& silence) {
    silence.Since = machine::RealTimeMicros();
}

std::uint32_t LinkTimeoutSeconds() {
    return machine::Options.LinkTimeoutSec;
}

bool LinkSilentTooLong(const LinkSilence& silence) {
    // Multiplied in 64 bits: from 4295 seconds on, the microseconds no longer fit 32.
    return machine::RealTimeMicros() - silence.Since >= std::uint64_t{LinkTimeoutSeconds()} * 1000000u;
}

bool LinkEscapeWanted(const LinkSilence& silence) {
    // Esc counts only after a full second of silence, so it does nothing while the other side
    // keeps answering.
    return KeyDown[1] != 0 && machine::RealTimeMicros() - silence.Since >= 1000000u;
}

void ReportLinkLost(const std::string& what) {
    std::fprintf(stderr, "drellvane: link lost: %s silent for %u s\n", what.c_str(), LinkTimeoutSeconds());
}
