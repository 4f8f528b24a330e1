// What stands behind a COM port: the option values, and the null-modem line over TCP with
// its framing, its peer coming and going.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "machine/net/detail/descriptor.h"
#include "machine/net/detail/tcp.h"
#include "machine/serial/detail/comline.h"
#include "machine/serial/detail/nullmodem_framing.h"
#include "machine/serial/ports.h"

using namespace machine::detail;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Ports for the calls below, one set per run of the tests.
const int Ports[7] = {
    0, FreeTcpPort(), FreeTcpPort(), FreeTcpPort(), FreeTcpPort(), FreeTcpPort(), FreeTcpPort()};
// The same ports as text, under the same index, for building settings. It has to stand after
// Ports, since both are filled at start-up in the order they are defined. Index 0 is a filler;
// each test takes indices of its own, so that no two of them share a listening port.
const std::string PortText[7] = {"",
                                 std::to_string(Ports[1]),
                                 std::to_string(Ports[2]),
                                 std::to_string(Ports[3]),
                                 std::to_string(Ports[4]),
                                 std::to_string(Ports[5]),
                                 std::to_string(Ports[6])};

// One option value and the verdict expected for it.
struct SettingCase {
    const char* Setting;
    bool Good;
    const char* ErrorHas; // for bad ones, a part of the message
};

// Good values first, then the bad ones with the reason each message must give. The rows pin down
// the limits: ports 0 and 65536 fail on either side of the range, 12ab is refused and not read as
// 12, kinds and keys count in either case, and bind takes only a numeric address on a side that
// waits for callers. A plain modem is good without a port, while nullmodem needs one.
const SettingCase SettingCases[] = {
    {"nullmodem port:5000", true, ""},
    {"nullmodem server:127.0.0.1 port:5000", true, ""},
    {"nullmodem server:example.org port:65535 transparent:1", true, ""},
    {"NullModem Port:23 transparent:0", true, ""},
    {"direct realport:ttyUSB0", true, ""},
    {"direct realport:/dev/ttyS1", true, ""},
    {"pty", true, ""},
    {"modem listenport:2323", true, ""},
    {"modem", true, ""},
    {"none", true, ""},
    {"nullmodem port:5000 bind:127.0.0.1", true, ""},
    {"nullmodem port:5000 bind:[::1]", true, ""},
    {"modem listenport:2323 bind:::1", true, ""},
    {"nullmodem port:5000 bind:localhost", false, "as numbers"},
    {"nullmodem port:5000 bind:", false, "as numbers"},
    {"nullmodem port:5000 bind:127.0.0.1 bind:127.0.0.1", false, "twice"},
    {"nullmodem server:127.0.0.1 port:5000 bind:127.0.0.1", false, "side that waits"},
    {"modem bind:127.0.0.1", false, "listenport"},
    {"direct realport:ttyS0 bind:127.0.0.1", false, "not a setting of direct"},
    {"", false, "empty"},
    {"   ", false, "empty"},
    {"serial port:5000", false, "not a kind of line"},
    {"nullmodem", false, "needs port:P"},
    {"nullmodem server:host", false, "needs port:P"},
    {"nullmodem port:0", false, "1 to 65535"},
    {"nullmodem port:65536", false, "1 to 65535"},
    {"nullmodem port:12ab", false, "1 to 65535"},
    {"nullmodem port:", false, "1 to 65535"},
    {"nullmodem port:5000 port:5001", false, "twice"},
    {"nullmodem port:5000 transparent:yes", false, "0 or 1"},
    {"nullmodem port:5000 server:", false, "host"},
    {"nullmodem port:5000 listenport:1", false, "not a setting of nullmodem"},
    {"nullmodem 5000", false, "KEY:VALUE"},
    {"direct", false, "realport"},
    {"direct realport:", false, "device"},
    {"direct port:5000", false, "not a setting of direct"},
    {"pty port:1", false, "not a setting of pty"},
    {"modem listenport:99999", false, "1 to 65535"},
    {"modem port:2323", false, "not a setting of modem"},
    {"modem :2323", false, "KEY:VALUE"},
};

TEST(ComSetting, GoodAndBadValues) {
    // One message string for all: what an earlier value left in it must not matter.
    std::string error;
    for (const SettingCase& c : SettingCases) {
        EXPECT_EQ(CheckComSetting(c.Setting, error), c.Good) << "'" << c.Setting << "': " << error;
        // The message is looked at only after a refusal, because after a good value the shared
        // string may still hold an older text.
        if (!c.Good) {
            EXPECT_NE(error.find(c.ErrorHas), std::string::npos) << "'" << c.Setting << "': " << error;
        }
        // The public check has to agree with the inner one. It gets a string of its own, so the
        // message above stays as it was.
        std::string publicError;
        EXPECT_EQ(machine::CheckComOption(c.Setting, publicError), c.Good) << c.Setting;
    }
}

TEST(ComSetting, FieldsTakenApart) {
    ComSetting s;
    std::string error;
    ASSERT_TRUE(ParseComSetting("nullmodem server:[::1] port:4321 transparent:1", s, error));
    EXPECT_EQ(s.Type, ComSetting::Kind::NullModem);
    // The brackets of an IPv6 address stay in the field.
    EXPECT_EQ(s.Server, "[::1]");
    EXPECT_EQ(s.Port, 4321);
    EXPECT_TRUE(s.Transparent);
    ASSERT_TRUE(ParseComSetting("direct realport:ttyUSB0", s, error));
    // A bare device name gets /dev/ in front; a name with a path, as in the next case, is kept as
    // written.
    EXPECT_EQ(s.Device, "/dev/ttyUSB0");
    ASSERT_TRUE(ParseComSetting("direct realport:./my/serial", s, error));
    EXPECT_EQ(s.Device, "./my/serial");
    ASSERT_TRUE(ParseComSetting("modem listenport:2323", s, error));
    EXPECT_EQ(s.Type, ComSetting::Kind::Modem);
    EXPECT_EQ(s.Port, 2323);
    EXPECT_TRUE(machine::ComOptionIsNothing("none"));
    EXPECT_FALSE(machine::ComOptionIsNothing("pty"));
    // A null line comes back for "none" although the setting is good, and also when a line cannot
    // be made, so null alone does not mean an error.
    EXPECT_EQ(MakeComLine(1, "none", error), nullptr);
}

TEST(NullModemFraming, EscapesAndLineStates) {
    Bytes wire;
    FrameData(0x41, wire);
    FrameData(0xFF, wire);
    FrameData(0x00, wire);
    FrameLineState(true, false, wire);
    FrameLineState(false, true, wire);
    // FF is the escape byte. A data FF is doubled, while FF and a byte of line bits tells the
    // lines: 2 for DTR, 1 for RTS. The 41 and the 00 travel as they are.
    EXPECT_EQ(wire, (Bytes{0x41, 0xFF, 0xFF, 0x00, 0xFF, 0x02, 0xFF, 0x01}));

    // Taken back one byte at a time, so an escape split across reads is shown to pair up.
    Unframer u;
    Bytes data;
    bool dtr = false, rts = false;
    std::vector<std::pair<bool, bool>> states;
    // Take returns true when it has completed a line state. The eight wire bytes must therefore
    // give three data bytes and exactly two states, with the escape remembered from one call to
    // the next.
    for (std::uint8_t b : wire)
        if (u.Take(&b, 1, data, dtr, rts)) states.emplace_back(dtr, rts);
    EXPECT_EQ(data, (Bytes{0x41, 0xFF, 0x00}));
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));

    // A break bit and unknown bits leave the data alone and set the lines as bits 0 and 1 say.
    const Bytes odd{0xFF, 0xFF & (FramingBreak | FramingDtr | FramingRts | 0x70), 0x7F};
    // Take adds to data, so the earlier bytes have to go first.
    data.clear();
    EXPECT_TRUE(u.Take(odd.data(), odd.size(), data, dtr, rts));
    EXPECT_TRUE(dtr && rts);
    EXPECT_EQ(data, Bytes{0x7F});
}

// Polls until `done` holds or five seconds pass (loopback is quick; a loaded machine is not).
bool PollUntil(const std::function<bool()>& done, const std::vector<ComLine*>& lines,
               std::vector<Bytes>& got) {
    // Each call starts with empty buffers, so bytes from an earlier phase cannot satisfy a later
    // condition. This happens before the first call of done, which may therefore index got safely:
    // got[i] is what lines[i] received.
    got.assign(lines.size(), {});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        // Both ends run on this one thread and get their turn here, so a test has to list each
        // line that must make progress. A null entry is skipped but keeps its index.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i]) lines[i]->Poll(got[i]);
        // Asked after the polling, so it sees what has just arrived; even a condition that already
        // holds gets one round of polls.
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The callers assert on this, so a line that never answers fails the test and does not hang
    // it.
    return false;
}

// Makes a line and reports the reason if that fails. The check is a non-fatal EXPECT, since a
// fatal ASSERT cannot stand in a function that returns a value; a failed line thus comes back
// null.
std::unique_ptr<ComLine> Make(const std::string& setting) {
    std::string error;
    auto line = MakeComLine(1, setting, error);
    EXPECT_TRUE(line) << setting << ": " << error;
    return line;
}

// What a side sees when the other has both lines up: DTR there shows as DSR and DCD here, RTS as
// CTS.
constexpr std::uint8_t Ready = LineDsr | LineDcd | LineCts;

// Follows one waiting line through its life: nobody there, a caller, the caller gone, a new
// caller, and at last the waiting side itself closed and made again. Each step waits for the line
// states first, because a byte written without a peer is lost.
TEST(NullModemLine, BytesBothWaysAndThePeerComingBack) {
    auto waiting = Make("nullmodem port:" + PortText[1]);
    auto calling = Make("nullmodem server:127.0.0.1 port:" + PortText[1]);
    ASSERT_TRUE(waiting && calling);
    EXPECT_EQ(waiting->Describe(), "nullmodem port:" + PortText[1]);
    EXPECT_EQ(calling->Describe(), "nullmodem server:127.0.0.1 port:" + PortText[1]);
    EXPECT_GE(waiting->WaitDescriptor(), 0);
    // Nobody there yet: silent, and what is written is lost.
    EXPECT_EQ(waiting->Status(), 0);
    waiting->Write(0x55);
    // Set before the two have met: the states must be kept and told once the connection stands.
    waiting->SetControl(true, true);
    calling->SetControl(true, true);

    std::vector<Bytes> got;
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == Ready && calling->Status() == Ready; },
                          {waiting.get(), calling.get()}, got));
    // 00 and FF are included because FF is the escape of the framing; the other side must get them
    // unchanged.
    for (std::uint8_t b : {0x00, 0xFF, 0x41, 0xFF}) calling->Write(b);
    for (std::uint8_t b : {0x07, 0xFE}) waiting->Write(b);
    // got follows the order of the lines, so got[0] holds what the caller wrote. Waiting for at
    // least the expected number and then comparing whole buffers also catches surplus bytes that
    // have arrived.
    ASSERT_TRUE(PollUntil([&] { return got[0].size() >= 4 && got[1].size() >= 2; },
                          {waiting.get(), calling.get()}, got));
    EXPECT_EQ(got[0], (Bytes{0x00, 0xFF, 0x41, 0xFF}));
    EXPECT_EQ(got[1], (Bytes{0x07, 0xFE})); // the 55 written before the peer came is gone

    // DTR down on one side is DSR and DCD down on the other; CTS follows RTS.
    calling->SetControl(false, true);
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == LineCts; }, {waiting.get(), calling.get()}, got));

    // The caller leaves: the line goes quiet; a new caller is the peer now.
    calling.reset();
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == 0; }, {waiting.get()}, got));
    // Written while nobody is connected. It must not be kept for the next caller, which the
    // comparison of got[1] with the single byte 31 shows.
    waiting->Write(0x99);
    // This time the server is a host name and not a numeric address.
    auto again = Make("nullmodem server:localhost port:" + PortText[1]);
    ASSERT_TRUE(again);
    again->SetControl(true, true);
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == Ready && again->Status() != 0; },
                          {waiting.get(), again.get()}, got));
    waiting->Write(0x31);
    again->Write(0x32);
    ASSERT_TRUE(
        PollUntil([&] { return !got[0].empty() && !got[1].empty(); }, {waiting.get(), again.get()}, got));
    EXPECT_EQ(got[0], Bytes{0x32});
    EXPECT_EQ(got[1], Bytes{0x31});

    // The waiting side goes away and comes back: the caller finds it again by itself.
    waiting.reset();
    ASSERT_TRUE(PollUntil([&] { return again->Status() == 0; }, {again.get()}, got));
    // The same port has to be free again right after the old line is gone. The caller's object is
    // not made anew, so it must connect again on its own.
    waiting = Make("nullmodem port:" + PortText[1]);
    ASSERT_TRUE(waiting);
    waiting->SetControl(true, true);
    ASSERT_TRUE(PollUntil([&] { return again->Status() == Ready; }, {waiting.get(), again.get()}, got));
    again->Write(0x33);
    ASSERT_TRUE(PollUntil([&] { return !got[0].empty(); }, {waiting.get(), again.get()}, got));
    EXPECT_EQ(got[0], Bytes{0x33});
}

// With no data to send, each side still tells its lines once a second: the other side
// counts a sign of life from the program behind it, and no data byte appears.
TEST(NullModemLine, TellsItsLinesEverySecond) {
    auto waiting = Make("nullmodem port:" + PortText[6]);
    auto calling = Make("nullmodem server:127.0.0.1 port:" + PortText[6]);
    ASSERT_TRUE(waiting && calling);
    waiting->SetControl(true, true);
    calling->SetControl(true, true);
    std::vector<Bytes> got;
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == Ready && calling->Status() == Ready; },
                          {waiting.get(), calling.get()}, got));
    // Counted from here, after both are ready, so that what came with connecting is not taken for
    // the regular telling.
    const std::uint64_t heardByWaiting = waiting->SignsOfLife(), heardByCalling = calling->SignsOfLife();
    ASSERT_TRUE(PollUntil(
        [&] {
            // Two more signs on each side, so that a single late one from the connection is not
            // enough. At one a second this fits well into the five seconds of PollUntil.
            return waiting->SignsOfLife() >= heardByWaiting + 2 &&
                   calling->SignsOfLife() >= heardByCalling + 2;
        },
        {waiting.get(), calling.get()}, got));
    // PollUntil emptied the buffers when this wait began, so they cover the whole of it.
    EXPECT_TRUE(got[0].empty() && got[1].empty());
    EXPECT_EQ(waiting->Status(), Ready);
}

// A plain socket plays the peer at first, so the framed bytes themselves can be compared. The
// second half uses two real lines and a plain socket as the unwanted caller.
TEST(NullModemLine, WireBytesAndATurnedAwaySecondCaller) {
    std::string error;
    int listener = tcp::Listen(static_cast<std::uint16_t>(Ports[2]), "", error);
    ASSERT_GE(listener, 0) << error;
    auto line = Make("nullmodem server:127.0.0.1 port:" + PortText[2]);
    ASSERT_TRUE(line);
    int peer = -1;
    std::vector<Bytes> got;
    ASSERT_TRUE(PollUntil(
        [&] {
            // Accepting is tried anew in each round, because the line makes its connection only
            // while it is polled. Once peer is set, it is not accepted again.
            if (peer < 0) peer = tcp::Accept(listener);
            return peer >= 0 && line->Status() != 0;
        },
        {line.get()}, got));
    line->SetControl(true, true);
    line->Write(0xFF);
    line->Write(0x41);
    Bytes wire;
    // Lines told on connecting (both down), then both up, then the doubled FF and the 41.
    ASSERT_TRUE(PollUntil(
        [&] {
            // The bytes may come in several pieces, so they are gathered in wire until all seven
            // are there: two for each line state, two for the FF and one for the 41.
            ReadArrived(peer, Descriptor::Socket, wire);
            return wire.size() >= 7;
        },
        {line.get()}, got));
    EXPECT_EQ(wire, (Bytes{0xFF, 0x00, 0xFF, 0x03, 0xFF, 0xFF, 0x41}));

    // From the peer: DTR only, then a data FF and a 0.
    Outbox out{Descriptor::Socket};
    const Bytes toLine{0xFF, 0x02, 0xFF, 0xFF, 0x00};
    ASSERT_TRUE(out.Send(peer, toLine.data(), toLine.size()));
    ASSERT_TRUE(PollUntil([&] { return got[0].size() >= 2; }, {line.get()}, got));
    // The leading FF 02 is a line state and must not show up as data; the doubled FF arrives as
    // one.
    EXPECT_EQ(got[0], (Bytes{0xFF, 0x00}));
    // DTR without RTS gives DSR and DCD but no CTS.
    EXPECT_EQ(line->Status(), LineDsr | LineDcd);
    tcp::Close(peer);
    tcp::Close(listener);

    // A second caller of a taken line is closed at once; the first keeps it.
    auto waiting = Make("nullmodem port:" + PortText[3]);
    auto first = Make("nullmodem server:127.0.0.1 port:" + PortText[3]);
    ASSERT_TRUE(waiting && first);
    waiting->SetControl(true, true);
    first->SetControl(true, true);
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() != 0 && first->Status() != 0; },
                          {waiting.get(), first.get()}, got));
    tcp::Lookup find;
    find.Start("127.0.0.1", static_cast<std::uint16_t>(Ports[3]));
    std::vector<tcp::Address> to;
    // One check right after the start is enough, as a numeric address needs no name lookup to wait
    // for.
    ASSERT_EQ(find.Check(to, error), tcp::Lookup::State::Done);
    int second = tcp::StartConnect(to[0]);
    ASSERT_GE(second, 0);
    bool closed = false;
    ASSERT_TRUE(PollUntil(
        [&] {
            Bytes junk;
            // The connection may well succeed before it is closed, since the system can complete
            // it before the program accepts it. The refusal therefore counts only when connecting
            // is over and a read reports the end of the connection.
            closed = tcp::CheckConnect(second) != tcp::Connect::Pending &&
                     !ReadArrived(second, Descriptor::Socket, junk);
            return closed;
        },
        {waiting.get(), first.get()}, got));
    tcp::Close(second);
    // The first caller's byte must still get through after the second has been turned away.
    first->Write(0x42);
    got.assign(2, {});
    ASSERT_TRUE(PollUntil([&] { return !got[0].empty(); }, {waiting.get(), first.get()}, got));
    EXPECT_EQ(got[0], Bytes{0x42});
}

TEST(NullModemLine, TransparentCarriesRawBytes) {
    auto waiting = Make("nullmodem port:" + PortText[4] + " transparent:1");
    std::string error;
    tcp::Lookup find;
    find.Start("127.0.0.1", static_cast<std::uint16_t>(Ports[4]));
    std::vector<tcp::Address> to;
    ASSERT_EQ(find.Check(to, error), tcp::Lookup::State::Done);
    int peer = tcp::StartConnect(to[0]);
    std::vector<Bytes> got;
    // The plain peer tells no line states, yet all lines show as up: on a transparent line the
    // connection alone counts as a ready partner.
    ASSERT_TRUE(PollUntil([&] { return waiting->Status() == Ready; }, {waiting.get()}, got));
    waiting->SetControl(true, true); // tells nothing on a transparent line
    waiting->Write(0xFF);
    waiting->Write(0x01);
    Bytes wire;
    ASSERT_TRUE(PollUntil(
        [&] {
            ReadArrived(peer, Descriptor::Socket, wire);
            return wire.size() >= 2;
        },
        {waiting.get()}, got));
    // The FF goes out once, not doubled, and no line states stand before it.
    EXPECT_EQ(wire, (Bytes{0xFF, 0x01}));
    Outbox out{Descriptor::Socket};
    const Bytes toLine{0xFF, 0x02};
    ASSERT_TRUE(out.Send(peer, toLine.data(), toLine.size()));
    ASSERT_TRUE(PollUntil([&] { return got[0].size() >= 2; }, {waiting.get()}, got));
    // On a framed line these two bytes would set DTR; here both are data.
    EXPECT_EQ(got[0], toLine);
    tcp::Close(peer);
}

TEST(NullModemLine, APortThatCannotBeHadIsRefused) {
    // Holds the port while the second line is tried, so it has to live until the end of the test.
    auto first = Make("nullmodem port:" + PortText[5]);
    std::string error;
    // MakeComLine is called directly, because Make would count the expected null as a failure.
    EXPECT_EQ(MakeComLine(1, "nullmodem port:" + PortText[5], error), nullptr);
    // The message has to name the port, so that the player can tell which one is taken.
    EXPECT_NE(error.find(PortText[5]), std::string::npos) << error;
}

} // namespace
