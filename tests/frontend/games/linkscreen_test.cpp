// What the link sessions report, on the text screen: lines and characters as they come, a
// refusal and a lost link held for reading, and the one standard-error line of a lost link.
#include "fe_fixture.h"
#include "frontend/games/linkscreen.h"
#include "machine/pc/console.h"

namespace {
class LinkScreen : public FrontendTest {};
} // namespace

TEST_F(LinkScreen, EachEventAsTheTextScreenShowsIt) {
    struct Case {
        LinkEvent Event;
        const char* Row1; // the event, then a "|" written after it
        const char* Row2;
        std::uint32_t Retraces;
        const char* Stderr;
    };
    const Case cases[] = {
        {{LinkEventKind::Line, "Establishing network link"}, "Establishing network link", "|", 0, ""},
        {{LinkEventKind::Line, ""}, "", "|", 0, ""},
        {{LinkEventKind::Characters, "Ab"}, "Ab|", "", 0, ""},
        {{LinkEventKind::PlayerFound, "Found Player number 3", 3}, "Found Player number 3", "|", 0, ""},
        {{LinkEventKind::TimedOut, "ERROR!, no answer", 5}, "ERROR!, no answer", "|", 0, ""},
        {{LinkEventKind::Refused, "game already started"}, "game already started", "|", 50, ""},
        {{LinkEventKind::Lost, "the network", 15},
         "LINK LOST",
         "|",
         50,
         "drellvane: link lost: the network silent for 15 s\n"},
        {{LinkEventKind::Lost, "COM1 (nullmodem port:5000)", 0}, "LINK LOST", "|", 50, ""}, // given up
    };
    SetTextMode();
    for (const Case& c : cases) {
        machine::ConsoleClear();
        machine::ConsoleGotoXY(1, 1);
        testing::internal::CaptureStderr();
        const std::uint32_t before = machine::RetraceCount();
        ShowOnTextScreen(c.Event);
        const std::uint32_t held = machine::RetraceCount() - before;
        const std::string err = testing::internal::GetCapturedStderr();
        machine::ConsoleWrite("|");
        EXPECT_EQ(machine::ConsoleRow(1), c.Row1) << c.Event.Text;
        EXPECT_EQ(machine::ConsoleRow(2), c.Row2) << c.Event.Text;
        EXPECT_EQ(held, c.Retraces) << c.Event.Text;
        EXPECT_EQ(err, c.Stderr) << c.Event.Text;
    }
}
