// The modem terminal: its texts, the initialisation line, what it echoes and sends, and the
// Ctrl-G start in both directions.
#include <gtest/gtest.h>

#include "link/modemterminal.h"
#include "link_fixture.h"
#include "machine/console.h"

namespace {

std::string Screen() {
    std::string all;
    for (int r = 1; r <= machine::TextRows; ++r) all += machine::ConsoleRow(r) + "\n";
    return all;
}

std::string Sent(const machine::detail::MemoryLine& line) {
    return std::string(line.FromGame.begin(), line.FromGame.end());
}

const std::string Init = "AT &F L3 E0 &D0 X3 V1\r\r\n";

} // namespace

TEST_F(LinkTest, TerminalShowsItsTextsAndSendsTheInitialisation) {
    KeyAt(100, 27);
    bool master = true;
    EXPECT_EQ(ModemTerminal(1, 19200, master), 27);
    EXPECT_EQ(Line->Baud, 19200u);
    EXPECT_TRUE(Line->Dtr);
    EXPECT_EQ(Sent(*Line), Init + "\x1b"); // Esc goes to the modem too
    const std::string s = Screen();
    for (const char* line :
         {"DRELLVANE MODEM TERMINAL\n\nDuring game press <esc> to abort and <M> to send a message\n\n"
          "Press <ctrl G> to start game\nPress <esc> to return to menu>\n"})
        EXPECT_NE(s.find(line), std::string::npos) << s;
    EXPECT_EQ(s.find("Nothing on COM"), std::string::npos);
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
    EXPECT_EQ(ModemTerminal(1, 2400, master), 27);
    EXPECT_EQ(Sent(*Line), Init + "hi\r\x1b");
    EXPECT_EQ(machine::ConsoleRow(8), "OK");
    EXPECT_EQ(machine::ConsoleRow(9), "NOhi");
    EXPECT_EQ(machine::ConsoleRow(10), "\x1b"); // Esc's glyph, on the new line
}

TEST_F(LinkTest, AReceivedSevenStartsTheGameAsPlayerTwo) {
    SendAt(3000, "RING\r\x07");
    KeyAt(20000, 27); // should it not start, the test still ends
    bool master = true;
    EXPECT_EQ(ModemTerminal(1, 9600, master), 0);
    EXPECT_FALSE(master);
    EXPECT_EQ(Sent(*Line), Init + "\x07"); // answered
    const std::string s = Screen();
    EXPECT_NE(s.find("RING\nStarting Game...\n"), std::string::npos) << s;
    EXPECT_EQ(s.find('\x07'), std::string::npos);
}

TEST_F(LinkTest, CtrlGAnsweredMakesPlayerOne) {
    Line->OnWrite = [](machine::detail::MemoryLine& l, std::uint8_t b) {
        if (b == StartCode) l.ToGame.push_back(StartCode);
    };
    KeyAt(3000, 7);
    KeyAt(20000, 27);
    bool master = false;
    EXPECT_EQ(ModemTerminal(1, 9600, master), 0);
    EXPECT_TRUE(master);
    EXPECT_EQ(Sent(*Line), Init + "\x07");
    const std::string s = Screen();
    EXPECT_NE(s.find("Starting game..."), std::string::npos) << s;
    EXPECT_EQ(s.find('\x07'), std::string::npos); // the typed Ctrl-G is not shown
}

TEST_F(LinkTest, CtrlGUnansweredWaitsFiveSecondsThenSaysSo) {
    KeyAt(3000, 7);
    KeyAt(3100, 27); // typed during the wait: seen only when it is over
    bool master = false;
    EXPECT_EQ(ModemTerminal(1, 9600, master), 27);
    const std::uint64_t spent = machine::TimeMicros() - AgendaStart;
    EXPECT_GE(spent, 8000000u);
    EXPECT_LT(spent, 9000000u);
    const std::string s = Screen();
    // The line is longer than the screen is wide and wraps.
    EXPECT_NE(
        s.find(
            "Starting game...\nERROR!, Either opponent hasn`t loaded Drellvane or you are not connected to "
            "anyo\nne\n"),
        std::string::npos)
        << s;
}

TEST_F(LinkTest, TerminalOnAnEmptyPortSaysHowToConnectIt) {
    KeyAt(3000, 27);
    bool master = false;
    EXPECT_EQ(ModemTerminal(2, 9600, master), 27);
    EXPECT_NE(Screen().find("Nothing on COM2: start with --com2"), std::string::npos)
        << Screen();
}
