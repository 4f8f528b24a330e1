// The emulated modem: its command parser and result codes, the escape with its guard times,
// and calls between modems over loopback (ring, answer, connect, data, busy, hang-up, no
// answer). The modem's clocks are a test clock here, moved by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "machine/serial/detail/comline.h"
#include "machine/serial/detail/modem.h"
#include "machine/serial/detail/modem_commands.h"

using namespace machine::detail;

namespace {

// The callee's port, and one where nobody listens, for this run of the tests.
const std::string CalleePort = std::to_string(FreeTcpPort());
const std::string NobodyPort = std::to_string(FreeTcpPort());

std::uint64_t Clock = 1000000000;
std::uint64_t TestMicros() {
    return Clock;
}

// A modem with what the game has received from it so far.
struct Modem {
    std::unique_ptr<ComLine> Line;
    std::string Heard;

    explicit Modem(const std::string& setting, const std::string& phonebook = "phonebook.txt") {
        ComSetting parsed;
        std::string error;
        EXPECT_TRUE(ParseComSetting(setting, parsed, error)) << error;
        ModemHost host;
        host.MachineMicros = TestMicros;
        host.RealMicros = TestMicros;
        host.Phonebook = phonebook;
        Line = MakeModem(parsed, host, error);
        EXPECT_TRUE(Line) << setting << ": " << error;
        if (Line) {
            Line->SetFormat(19200, 8, 'N', 1);
            Line->SetControl(true, true);
        }
    }
    void Type(const std::string& text) {
        for (char c : text) Line->Write(static_cast<std::uint8_t>(c));
    }
    void Poll() {
        std::vector<std::uint8_t> in;
        Line->Poll(in);
        Heard.append(in.begin(), in.end());
    }
    // What arrived since the last Take.
    std::string Take() {
        Poll();
        std::string h;
        h.swap(Heard);
        return h;
    }
};

// Polls the modems (in real time: loopback TCP) until `done` or five seconds.
bool Until(const std::function<bool()>& done, std::vector<Modem*> modems) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        for (Modem* m : modems) m->Poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void PollFor(int millis, std::vector<Modem*> modems) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < until) {
        for (Modem* m : modems) m->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool Has(const Modem& m, const std::string& text) {
    return m.Heard.find(text) != std::string::npos;
}

const std::string Ok = "\r\nOK\r\n";
const std::string Error = "\r\nERROR\r\n";
const std::string NoCarrier = "\r\nNO CARRIER\r\n";

TEST(ModemCommands, AnswersAsAHayesModem) {
    struct Case {
        const char* Typed;
        std::string Answer;
    };
    const Case cases[] = {
        {"AT\r", "AT\r" + Ok},
        {"at\r", "at\r" + Ok},
        // The game's initialisation line: echoed before its E0 acts, one OK for its 13 13 10.
        {"AT &F L3 E0 &D0 X3 V1\r\r\n", "AT &F L3 E0 &D0 X3 V1\r" + Ok},
        {"ATE0\rATV0\r", "ATE0\r" + Ok + "0\r"},
        {"ATE0V0\rATY\r", "ATE0V0\r0\r4\r"},
        {"ATE0Q1\rATY\rAT\r", "ATE0Q1\r"},
        {"ATE0Q1\rATS0?\r", "ATE0Q1\r\r\n000\r\n"}, // Q1 keeps values, drops result codes
        {"ATE0\rATS0=2\rATS0?\r", "ATE0\r" + Ok + Ok + "\r\n002\r\n" + Ok},
        {"ATE0\rATS7?S2?\r", "ATE0\r" + Ok + "\r\n030\r\n\r\n043\r\n" + Ok},
        {"ATE0\rATS12\rATS?\rATS=7\rATS12?\r",
         "ATE0\r" + Ok + Ok + "\r\n050\r\n" + Ok + Ok + "\r\n007\r\n" + Ok},
        {"ATE0\rATS13=1\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATS7=256\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATY\r", "ATE0\r" + Ok + Error},
        {"ATE0\rAT&C1\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATE2\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATX5\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATL4\r", "ATE0\r" + Ok + Error},
        {"ATE0\rAT&D4\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATM3L0X0H0H1\r", "ATE0\r" + Ok + Ok},
        {"ATE0\rATE1\r", "ATE0\r" + Ok + Ok},
        // Z puts back the factory settings before its own result: words, and the echo on.
        {"ATE0\rATV0Z\rAT\r", "ATE0\r" + Ok + Ok + "AT\r" + Ok},
        // Before "AT" everything is passed by; a lone CR or LF runs nothing.
        {"ATE0\r\r\nxyzAT\r", "ATE0\r" + Ok + Ok},
        {"ATE0\rATQ\b\bE0\r", "ATE0\r" + Ok + Ok},
        {"ATE0\rATS0?\rA/", "ATE0\r" + Ok + "\r\n000\r\n" + Ok + "\r\n000\r\n" + Ok},
        {"ATE0\rATO\r", "ATE0\r" + Ok + NoCarrier},
        {"ATE0\rATA\r", "ATE0\r" + Ok + NoCarrier},
        {"ATE0\rATD\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATD host:99999\r", "ATE0\r" + Ok + Error},
        {"ATE0\rATDT5551234\r", "ATE0\r" + Ok + NoCarrier}, // no such number in the phone book
    };
    for (const Case& c : cases) {
        Modem m("modem");
        m.Type(c.Typed);
        EXPECT_EQ(m.Take(), c.Answer) << c.Typed;
    }
    Modem longLine("modem");
    longLine.Type("ATE0\rAT" + std::string(300, 'E') + "\r");
    EXPECT_EQ(longLine.Take(), "ATE0\r" + Ok + Error);
}

TEST(ModemCommands, ResultCodesByTheSettings) {
    struct Case {
        bool Verbose;
        int Set;
        ModemResult Result;
        std::uint32_t Rate;
        const char* Text;
    };
    const Case cases[] = {
        {true, 4, ModemResult::Connect, 19200, "\r\nCONNECT 19200\r\n"},
        {false, 4, ModemResult::Connect, 19200, "16\r"},
        {false, 4, ModemResult::Connect, 2400, "10\r"},
        {true, 4, ModemResult::Connect, 31250, "\r\nCONNECT 31250\r\n"},
        {false, 4, ModemResult::Connect, 31250, "1\r"},
        {true, 0, ModemResult::Connect, 19200, "\r\nCONNECT\r\n"},
        {false, 0, ModemResult::Connect, 19200, "1\r"},
        {true, 3, ModemResult::Busy, 0, "\r\nBUSY\r\n"},
        {false, 3, ModemResult::Busy, 0, "7\r"},
        {true, 2, ModemResult::Busy, 0, "\r\nNO CARRIER\r\n"},
        {true, 1, ModemResult::NoAnswer, 0, "\r\nNO ANSWER\r\n"},
        {false, 1, ModemResult::NoAnswer, 0, "8\r"},
        {true, 0, ModemResult::NoAnswer, 0, "\r\nNO CARRIER\r\n"},
        {false, 4, ModemResult::Ring, 0, "2\r"},
        {true, 4, ModemResult::Ring, 0, "\r\nRING\r\n"},
        {false, 4, ModemResult::NoCarrier, 0, "3\r"},
        {false, 4, ModemResult::Error, 0, "4\r"},
        {false, 4, ModemResult::Ok, 0, "0\r"},
    };
    for (const Case& c : cases) {
        ModemSettings s;
        s.Verbose = c.Verbose;
        s.ResultSet = c.Set;
        EXPECT_EQ(FormatModemResult(s, c.Result, c.Rate), c.Text) << static_cast<int>(c.Result);
    }
    ModemSettings quiet;
    quiet.Quiet = true;
    EXPECT_EQ(FormatModemResult(quiet, ModemResult::Connect, 19200), "");
}

TEST(ModemCommands, DialStringsAndThePhoneBook) {
    struct Case {
        const char* Dial;
        bool Valid, IsNumber;
        const char* Host;
        int Port;
        const char* Number;
    };
    const Case cases[] = {
        {" 127.0.0.1:2323", true, false, "127.0.0.1", 2323, ""},
        {"T127.0.0.1:2323", true, false, "127.0.0.1", 2323, ""},
        {"Plocalhost:5", true, false, "localhost", 5, ""},
        {" telehost:23", true, false, "telehost", 23, ""}, // a blank first: no tone dial
        {"Tbbs.example", true, false, "bbs.example", 23, ""},
        {"[::1]:2323", true, false, "::1", 2323, ""},
        {"T 555-1234", true, true, "", 0, "5551234"},
        {"(0)12 34", true, true, "", 0, "01234"},
        {"", false, false, "", 0, ""},
        {"T", false, false, "", 0, ""},
        {"host:0", false, false, "", 0, ""},
        {"host:65536", false, false, "", 0, ""},
        {"host:12x", false, false, "", 0, ""},
        {"::1:2323", false, false, "", 0, ""},
        {"[::1", false, false, "", 0, ""},
        {"two words:23", false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        const DialTarget t = ParseDialString(c.Dial);
        EXPECT_EQ(t.Valid, c.Valid) << c.Dial;
        if (!t.Valid) continue;
        EXPECT_EQ(t.IsNumber, c.IsNumber) << c.Dial;
        EXPECT_EQ(t.Host, c.Host) << c.Dial;
        EXPECT_EQ(t.Port, c.Port) << c.Dial;
        EXPECT_EQ(t.Number, c.Number) << c.Dial;
    }
    const std::string book =
        "# friends\n555-1234 10.0.0.2:2323\n\n  777 [::1]:4000   # upstairs\n888\n999 123\n";
    DialTarget t;
    ASSERT_TRUE(LookUpNumber(book, "5551234", t));
    EXPECT_EQ(t.Host, "10.0.0.2");
    EXPECT_EQ(t.Port, 2323);
    ASSERT_TRUE(LookUpNumber(book, "777", t));
    EXPECT_EQ(t.Host, "::1");
    EXPECT_FALSE(LookUpNumber(book, "888", t));
    EXPECT_FALSE(LookUpNumber(book, "999", t)); // leads to another number, not to a place
    EXPECT_FALSE(LookUpNumber(book, "1234", t));
}

// Two modems in a call: `caller` dialled `callee`'s port and the callee answered with ATA.
struct Call : ::testing::Test {
    Modem Callee{"modem listenport:" + CalleePort};
    Modem Caller{"modem"};

    void Connect(Modem& callee, Modem& caller, int port) {
        callee.Type("ATE0\r");
        caller.Type("ATE0\r");
        callee.Take();
        caller.Take();
        caller.Type("ATD 127.0.0.1:" + std::to_string(port) + "\r");
        ASSERT_TRUE(Until([&] { return Has(callee, "RING"); }, {&callee, &caller}));
        EXPECT_EQ(callee.Take(), "\r\nRING\r\n");
        EXPECT_EQ(caller.Line->Status() & LineDcd, 0);
        EXPECT_NE(callee.Line->Status() & LineRi, 0);
        callee.Type("ATA\r");
        ASSERT_TRUE(Until([&] { return Has(caller, "CONNECT"); }, {&callee, &caller}));
        EXPECT_EQ(callee.Take(), "\r\nCONNECT 19200\r\n");
        EXPECT_EQ(caller.Take(), "\r\nCONNECT 19200\r\n");
        EXPECT_NE(caller.Line->Status() & LineDcd, 0);
        EXPECT_NE(callee.Line->Status() & LineDcd, 0);
    }
};

TEST_F(Call, DialRingAnswerConnectAndDataBothWays) {
    Connect(Callee, Caller, std::stoi(CalleePort));
    // At once after CONNECT, the game's Ctrl-G and its answer, and any byte at all.
    Caller.Line->Write(7);
    ASSERT_TRUE(Until([&] { return Callee.Heard.size() >= 1; }, {&Callee, &Caller}));
    Callee.Line->Write(7);
    for (int b : {0x00, 0xFF, 0x0D, 0x41}) Callee.Line->Write(static_cast<std::uint8_t>(b));
    ASSERT_TRUE(Until([&] { return Caller.Heard.size() >= 5; }, {&Callee, &Caller}));
    EXPECT_EQ(Callee.Take(), "\x07");
    EXPECT_EQ(Caller.Take(), std::string("\x07\x00\xFF\x0D\x41", 5));

    // The callee hangs up (escape, then ATH): the caller hears NO CARRIER.
    Clock += 1100000;
    Callee.Type("+++");
    Clock += 1100000;
    Callee.Poll();
    EXPECT_EQ(Callee.Take(), Ok);
    Callee.Type("ATH\r");
    EXPECT_EQ(Callee.Take(), Ok);
    ASSERT_TRUE(Until([&] { return Has(Caller, "NO CARRIER"); }, {&Callee, &Caller}));
    EXPECT_EQ(Caller.Take(), "+++" + NoCarrier);
    EXPECT_EQ(Caller.Line->Status() & LineDcd, 0);
    EXPECT_EQ(Callee.Line->Status() & LineDcd, 0);
}

TEST_F(Call, EscapeNeedsItsGuardTimesAndATOGoesBack) {
    Connect(Callee, Caller, std::stoi(CalleePort));
    // Pluses hard after a data byte are data.
    Caller.Type("x+++");
    Clock += 1100000;
    Caller.Poll();
    ASSERT_TRUE(Until([&] { return Callee.Heard.size() >= 4; }, {&Callee, &Caller}));
    EXPECT_EQ(Callee.Take(), "x+++");
    EXPECT_EQ(Caller.Take(), "");
    // A byte before the guard time after them has passed: still data.
    Clock += 1100000;
    Caller.Type("+++");
    Clock += 500000;
    Caller.Poll();
    Caller.Type("y");
    Clock += 1100000;
    Caller.Poll();
    ASSERT_TRUE(Until([&] { return Callee.Heard.size() >= 4; }, {&Callee, &Caller}));
    EXPECT_EQ(Callee.Take(), "+++y");
    EXPECT_EQ(Caller.Take(), "");
    // Pluses too far apart: none of them an escape.
    Clock += 1100000;
    Caller.Type("+");
    Clock += 1100000;
    Caller.Type("+");
    Clock += 1100000;
    Caller.Type("+");
    Clock += 1100000;
    EXPECT_EQ(Caller.Take(), "");
    // Silence, "+++", silence: command mode, the call still up; what the far side sends
    // meanwhile is not seen; ATO goes back.
    Clock += 1100000;
    Caller.Type("+++");
    Caller.Poll();
    EXPECT_EQ(Caller.Take(), "");
    Clock += 1000000;
    EXPECT_EQ(Caller.Take(), Ok);
    EXPECT_NE(Caller.Line->Status() & LineDcd, 0);
    Caller.Type("ATS12=10\r"); // a fifth of a second
    EXPECT_EQ(Caller.Take(), Ok);
    Callee.Type("lost");
    PollFor(200, {&Callee, &Caller});
    Caller.Type("ATO\r");
    EXPECT_EQ(Caller.Take(), "\r\nCONNECT 19200\r\n");
    Callee.Type("seen");
    ASSERT_TRUE(Until([&] { return Has(Caller, "seen"); }, {&Callee, &Caller}));
    EXPECT_EQ(Caller.Take().find("lost"), std::string::npos);
    // With the shorter guard time set: 0.2 s of silence is enough.
    Clock += 210000;
    Caller.Type("+++");
    Clock += 210000;
    EXPECT_EQ(Caller.Take(), Ok);
    // DTR dropped with &D2: the call ends.
    Caller.Type("AT&D2\r");
    EXPECT_EQ(Caller.Take(), Ok);
    Caller.Line->SetControl(false, true);
    EXPECT_EQ(Caller.Take(), NoCarrier);
    ASSERT_TRUE(Until([&] { return Has(Callee, "NO CARRIER"); }, {&Callee, &Caller}));
}

TEST_F(Call, AutoAnswerAfterS0RingsAndBusyForAThirdCaller) {
    Callee.Type("ATE0S0=2\r");
    Caller.Type("ATE0\r");
    Callee.Take();
    Caller.Take();
    Caller.Type("ATDT127.0.0.1:" + CalleePort + "\r");
    ASSERT_TRUE(Until([&] { return Has(Callee, "RING"); }, {&Callee, &Caller}));
    // The second ring comes three seconds later, and the modem answers on it.
    Clock += 2900000;
    Callee.Poll();
    EXPECT_EQ(Callee.Take(), "\r\nRING\r\n");
    Clock += 200000;
    ASSERT_TRUE(Until([&] { return Has(Caller, "CONNECT"); }, {&Callee, &Caller}));
    EXPECT_EQ(Callee.Take(), "\r\nRING\r\n\r\nCONNECT 19200\r\n");
    EXPECT_EQ(Caller.Take(), "\r\nCONNECT 19200\r\n");

    Modem third("modem");
    third.Type("ATE0V0\r");
    third.Take();
    third.Type("ATD127.0.0.1:" + CalleePort + "\r");
    ASSERT_TRUE(Until([&] { return !third.Heard.empty(); }, {&Callee, &Caller, &third}));
    EXPECT_EQ(third.Take(), "7\r");
    // The call in progress goes on.
    Caller.Type("z");
    ASSERT_TRUE(Until([&] { return Has(Callee, "z"); }, {&Callee, &Caller}));
    // The far modem goes away altogether: NO CARRIER.
    Callee.Line.reset();
    ASSERT_TRUE(Until([&] { return Has(Caller, "NO CARRIER"); }, {&Caller}));
}

TEST_F(Call, RefusedUnansweredAndCancelledCalls) {
    Callee.Type("ATE0\r");
    Caller.Type("ATE0S7=2\r");
    Callee.Take();
    Caller.Take();
    // Refused: ATH while it rings.
    Caller.Type("ATD127.0.0.1:" + CalleePort + "\r");
    ASSERT_TRUE(Until([&] { return Has(Callee, "RING"); }, {&Callee, &Caller}));
    Callee.Type("ATH\r");
    ASSERT_TRUE(Until([&] { return Has(Caller, "NO CARRIER"); }, {&Callee, &Caller}));
    EXPECT_EQ(Caller.Take(), NoCarrier);
    EXPECT_EQ(Callee.Take(), "\r\nRING\r\n" + Ok);

    // Not answered in S7 seconds: NO ANSWER, and the far modem stops ringing.
    Caller.Type("ATD127.0.0.1:" + CalleePort + "\r");
    ASSERT_TRUE(Until([&] { return Has(Callee, "RING"); }, {&Callee, &Caller}));
    EXPECT_EQ(Callee.Take(), "\r\nRING\r\n");
    Clock += 1900000;
    Caller.Poll();
    EXPECT_EQ(Caller.Take(), "");
    Clock += 200000;
    Caller.Poll();
    EXPECT_EQ(Caller.Take(), "\r\nNO ANSWER\r\n");
    Clock += 3000000;
    PollFor(100, {&Callee});
    EXPECT_EQ(Callee.Take(), ""); // no more rings
    EXPECT_EQ(Callee.Line->Status() & LineRi, 0);
    Callee.Type("ATA\r");
    EXPECT_EQ(Callee.Take(), NoCarrier); // nobody is calling any more

    // Nobody listening at all: NO CARRIER.
    Caller.Type("ATD127.0.0.1:" + NobodyPort + "\r");
    ASSERT_TRUE(Until([&] { return !Caller.Heard.empty(); }, {&Caller}));
    EXPECT_EQ(Caller.Take(), NoCarrier);

    // A key while dialling cancels the call.
    Caller.Type("ATD127.0.0.1:" + CalleePort + "\r");
    ASSERT_TRUE(Until([&] { return Has(Callee, "RING"); }, {&Callee, &Caller}));
    Caller.Type("\x1b");
    EXPECT_EQ(Caller.Take(), NoCarrier);
    ASSERT_TRUE(Until([&] { return (Callee.Line->Status() & LineRi) == 0; }, {&Callee}));
}

TEST_F(Call, ANumberFromThePhoneBook) {
    const std::string book = ::testing::TempDir() + "/phonebook.txt";
    std::ofstream(book) << "# the club\n555-0101 127.0.0.1:" + CalleePort + "\n";
    Modem caller("modem", book);
    caller.Type("ATE0\rATDT 555 0101\r");
    ASSERT_TRUE(Until([&] { return Has(Callee, "RING"); }, {&Callee, &caller}));
    Callee.Type("ATE0\rATA\r");
    ASSERT_TRUE(Until([&] { return Has(caller, "CONNECT 19200"); }, {&Callee, &caller}));
}

} // namespace
