/*
 * Turns link events into lines on the text screen and reports a lost link on standard error as
 * well.
 */
#include "frontend/games/linkscreen.h"

#include <cstdio>

#include "frontend/screens/textio.h"
#include "graphics/modes.h"

const std::string LinkLostText = "LINK LOST";

namespace {

void HoldForReading() {
    for (int i = 0; i < 50; ++i) WaitRetrace();
}

} // namespace

// `Number` selects the wording: 0 prints nothing, `LinkClosed` reports a hang-up, and other values
// are printed as seconds of silence.
void ReportLinkLost(const LinkEvent& lost) {
    if (lost.Number == 0) return;
    if (lost.Number == LinkClosed) {
        std::fprintf(stderr, "drellvane: link lost: %s hung up\n", lost.Text.c_str());
        return;
    }
    std::fprintf(stderr, "drellvane: link lost: %s silent for %d s\n", lost.Text.c_str(), lost.Number);
}

void ShowOnTextScreen(const LinkEvent& e) {
    switch (e.Kind) {
    case LinkEventKind::Characters: ConsoleWrite(e.Text); break;
    case LinkEventKind::Line:
    case LinkEventKind::PlayerFound:
    case LinkEventKind::TimedOut: ConsoleWriteLine(e.Text); break;
    case LinkEventKind::Refused:
        ConsoleWriteLine(e.Text);
        HoldForReading();
        break;
    // The screen gets the fixed text; the event's own text goes to standard error.
    case LinkEventKind::Lost:
        ConsoleWriteLine(LinkLostText);
        ReportLinkLost(e);
        HoldForReading();
        break;
    }
}
