// The modem terminal: its texts, the initialisation line, what it echoes and sends, and the
// Ctrl-G start in both directions.
#include <gtest/gtest.h>

#include "graphics/modes.h"
#include "heard.h"
#include "link/serial/modemterminal.h"
#include "link/serial/seriallink.h"
#include "link_fixture.h"

namespace {

std::string Sent(const machine::detail::MemoryLine& line) {
    return std::string(line.FromGame.begin(), line.FromGame.end());
}

const std::string Init = "AT &F L3 E0 &D0 X3 V1\r\r\n";
const std::string BannerEnd = "Press <esc> to return to menu>\n\n";

// The terminal as a modem game runs it: the port opened, the text screen up.
LinkOutcome Terminal(std::uint8_t port, std::uint32_t baud, bool& master, Heard& heard) {
    OpenSerialLink(port, baud);
    SetTextMode();
    return ModemTerminal(master, heard.Listener());
}

// What the terminal showed after its opening lines.
std::string AfterBanner(const Heard& heard) {
    const std::string s = heard.Transcript();
    const std::size_t at = s.find(BannerEnd);
    return at == std::string::npos ? "(no banner) " + s : s.substr(at + BannerEnd.size());
}

} // namespace

TEST_F(LinkTest, TerminalShowsItsTextsAndSendsTheInitialisation) {
    KeyAt(100, 27);
    bool master = true;
    Heard heard;
    EXPECT_EQ(Terminal(1, 19200, master, heard), LinkOutcome::Left);
    EXPECT_EQ(Line->Baud, 19200u);
    EXPECT_TRUE(Line->Dtr);
    EXPECT_EQ(Sent(*Line), Init + "\x1b"); // Esc goes to the modem too
    const std::string s = heard.Transcript();
    for (const char* line :
         {"DRELLVANE MODEM TERMINAL\n\nDuring game press <esc> to abort and <M> to send a message\n\n"
          "Press <ctrl G> to start game\nPress <esc> to return to menu>\n"})
        EXPECT_EQ(s.find(line), 0u) << s;
    EXPECT_EQ(s.find("Nothing on COM"), std::string::npos);
    EXPECT_EQ(AfterBanner(heard), "\x1b"); // Esc's glyph, as typed
}

TEST_F(LinkTest, TerminalEchoRules) {
    // From the modem: 13 shows as a line break, 0 is not shown.
    SendAt(3000, std::string("OK\r") + std::string(1, '\0') + "NO");
    // Typed: Enter goes as 13 alone and breaks the line on the screen.
    KeyAt(3200, 'h');
    KeyAt(3220, 'i');
    KeyAt(3240, 13);
    KeyAt(3400, 27);
    bool master = false;
    Heard heard;
    EXPECT_EQ(Terminal(1, 2400, master, heard), LinkOutcome::Left);
    EXPECT_EQ(Sent(*Line), Init + "hi\r\x1b");
    EXPECT_EQ(AfterBanner(heard), "OK\r\nNOhi\r\n\x1b");
}

TEST_F(LinkTest, AReceivedSevenStartsTheGameAsPlayerTwo) {
    SendAt(3000, "RING\r\x07");
    KeyAt(20000, 27); // should it not start, the test still ends
    bool master = true;
    Heard heard;
    EXPECT_EQ(Terminal(1, 9600, master, heard), LinkOutcome::Done);
    EXPECT_FALSE(master);
    EXPECT_EQ(Sent(*Line), Init + "\x07"); // answered
    EXPECT_EQ(AfterBanner(heard), "RING\r\nStarting Game...\n");
}

TEST_F(LinkTest, CtrlGAnsweredMakesPlayerOne) {
    Line->OnWrite = [](machine::detail::MemoryLine& l, std::uint8_t b) {
        if (b == StartCode) l.ToGame.push_back(StartCode);
    };
    KeyAt(3000, 7);
    KeyAt(20000, 27);
    bool master = false;
    Heard heard;
    EXPECT_EQ(Terminal(1, 9600, master, heard), LinkOutcome::Done);
    EXPECT_TRUE(master);
    EXPECT_EQ(Sent(*Line), Init + "\x07");
    EXPECT_EQ(AfterBanner(heard), "Starting game...\n"); // the typed Ctrl-G is not shown
    EXPECT_TRUE(heard.OfKind(LinkEventKind::TimedOut).empty());
}

TEST_F(LinkTest, CtrlGUnansweredWaitsFiveSecondsThenSaysSo) {
    KeyAt(3000, 7);
    KeyAt(3100, 27); // typed during the wait: seen only when it is over
    bool master = false;
    Heard heard;
    EXPECT_EQ(Terminal(1, 9600, master, heard), LinkOutcome::Left);
    const std::uint64_t spent = machine::TimeMicros() - AgendaStart;
    EXPECT_GE(spent, 8000000u);
    EXPECT_LT(spent, 9000000u);
    const auto timedOut = heard.OfKind(LinkEventKind::TimedOut);
    ASSERT_EQ(timedOut.size(), 1u);
    EXPECT_EQ(timedOut[0],
              (LinkEvent{LinkEventKind::TimedOut,
                         "ERROR!, Either opponent hasn`t loaded Drellvane or you are not connected to anyone",
                         AnswerWaitSeconds}));
    EXPECT_EQ(AfterBanner(heard), "Starting game...\n" + timedOut[0].Text + "\n\x1b");
}

TEST_F(LinkTest, TerminalOnAnEmptyPortSaysHowToConnectIt) {
    KeyAt(3000, 27);
    bool master = false;
    Heard heard;
    EXPECT_EQ(Terminal(2, 9600, master, heard), LinkOutcome::Left);
    EXPECT_TRUE(heard.Said("Nothing on COM2: start with --com2 \"modem listenport:2323\" (see README)\n\n"))
        << heard.Transcript();
}
