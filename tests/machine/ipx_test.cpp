// The IPX stand-in: stations on this host (forked children, each a new instance) hear every
// packet sent on their socket, their own included, once and in order of arrival.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>

#include "machine/ipx/detail/arrivals.h"
#include "machine/ipx/detail/interfaces.h"
#include "machine/ipx/detail/notes.h"
#include "machine/ipx/detail/peers.h"
#include "machine/machine.h"

#include "ipx_stations.h"

using namespace machine;
using ipxtest::Collect;
using ipxtest::Cue;
using ipxtest::MakePacket;
using ipxtest::RunStations;

namespace {

// Each line of `lines` as a sorted list of its words.
std::multiset<std::string> Words(const std::string& line) {
    // A multiset keeps repeats, so a packet heard twice shows up as two equal words and the
    // comparison fails; a plain set would hide it.
    std::multiset<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

} // namespace

// Three stations send four packets each on one socket, and each must report the same twelve words.
// The order between senders is left free; only the order within one sender is checked.
TEST(IpxStations, EveryStationHearsEveryPacketOnceItsOwnIncluded) {
    constexpr int Stations = 3, Each = 4;
    constexpr std::uint16_t Socket = 43001;
    const auto lines = RunStations(Stations, [&](int index, const Cue& cue) {
        std::uint16_t socket = Socket;
        if (!IpxInstalled() || IpxOpenSocket(socket) != 0) return std::string("no socket");
        // The socket is open before Ready and nothing is sent before WaitGo. A station that sent
        // earlier could speak while another had no socket yet, and the counts would differ.
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        for (int k = 0; k < Each; ++k) {
            // The three data bytes are sender, running number and the constant 7, so the third
            // packet of station index 1 is expected back as the word "2.2.7".
            MakePacket(Socket, node, static_cast<std::uint8_t>(index + 1), static_cast<std::uint8_t>(k), 7,
                       p);
            IpxSendPacket(p);
        }
        return Collect(Stations * Each, 10);
    });
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Stations));
    std::multiset<std::string> all;
    // Builds the twelve expected words, "1.0.7" to "3.3.7".
    for (int i = 1; i <= Stations; ++i)
        for (int k = 0; k < Each; ++k) all.insert(std::to_string(i) + "." + std::to_string(k) + ".7");
    for (const std::string& line : lines) {
        EXPECT_EQ(Words(line), all) << line;
        // One sender's packets arrive in the order it sent them.
        std::istringstream in(line);
        // Indexed by sender number 1 to 3; slot 0 stays unused. Starting at -1 makes 0 the first
        // number accepted from each sender.
        int last[Stations + 1] = {-1, -1, -1, -1};
        for (std::string w; in >> w;) {
            // stoi stops at the first dot: "2.3.7" gives from = 2, and the rest after the dot,
            // "3.7", gives k = 3.
            const int from = std::stoi(w), k = std::stoi(w.substr(w.find('.') + 1));
            EXPECT_EQ(k, last[from] + 1) << line;
            last[from] = k;
        }
    }
}

namespace {

// One station in this process, on the loopback alone, in real time.
struct IpxStation : ::testing::Test {
    // The clock mode and the option are shared by the whole test program, so both are saved here
    // and put back in TearDown.
    bool WasVirtual = false;
    std::string WasIpx;
    void SetUp() override {
        WasVirtual = VirtualTime();
        WasIpx = Options.Ipx;
        detail::UseVirtualTime(false);
        // The option is set before the new instance is made, so the instance starts with the
        // loopback already chosen.
        Options.Ipx = "lan:127.0.0.1";
        detail::IpxNewInstance();
    }
    void TearDown() override {
        // The instance is replaced while the loopback option and real time still hold; only then
        // do the saved settings return.
        detail::IpxNewInstance();
        Options.Ipx = WasIpx;
        detail::UseVirtualTime(WasVirtual);
    }
    // IpxOpenSocket takes its argument by reference and may write to it, as it does for socket 0.
    // A copy is passed, and the second check makes sure that a socket asked for by number keeps
    // that number.
    void Open(std::uint16_t socket) {
        std::uint16_t s = socket;
        ASSERT_EQ(IpxOpenSocket(s), 0);
        ASSERT_EQ(s, socket);
    }
    // The Token bytes of everything that arrives until 300 ms pass with nothing new.
    static std::vector<int> Drain() {
        std::vector<int> tokens;
        // Each packet taken pushes this limit on by another 300 ms, so a slow series is still
        // collected whole. With no traffic at all the result is an empty list after about 300 ms.
        std::uint64_t quietUntil = RealTimeMicros() + 300000;
        while (RealTimeMicros() < quietUntil) {
            // Waits in slices of 20 ms so that the quiet limit is looked at often. The deadline is
            // given on the machine's clock, while the quiet limit runs on real time.
            IpxWaitPacket(TimeMicros() + 20000);
            std::uint8_t p[33];
            // One wait may bring in several packets, so the queue is emptied before waiting again.
            while (IpxReceivePacket(p)) {
                tokens.push_back(p[30]);
                quietUntil = RealTimeMicros() + 300000;
            }
        }
        return tokens;
    }
};

// Both addresses are valid senders: the lowest bit of the first byte is clear (not a group) and
// the next one is set (locally administered).
constexpr std::uint8_t Stranger[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr std::uint8_t Other[6] = {0x06, 0x99, 0x88, 0x77, 0x66, 0x55};

} // namespace

// A datagram is known by its sender and sequence number together, not by its content. SendSealed
// takes sender, sequence number and token, and the token tells which datagrams came through.
TEST_F(IpxStation, ADoubledDatagramIsTakenOnce) {
    Open(43010);
    const ipxtest::RawSender raw(43010);
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(raw.SendSealed(Stranger, 5, 1));
    ASSERT_TRUE(raw.SendSealed(Stranger, 6, 2));
    ASSERT_TRUE(raw.SendSealed(Stranger, 5, 3)); // the same number again, whatever it carries
    ASSERT_TRUE(raw.SendSealed(Other, 5, 4));    // another sender's number 5 is its own
    EXPECT_EQ(Drain(), (std::vector<int>{1, 2, 4}));
}

TEST_F(IpxStation, ForeignDatagramsAreIgnored) {
    Open(43011);
    const ipxtest::RawSender raw(43011);
    std::uint8_t good[detail::IpxDatagramBytes], packet[33];
    MakePacket(43011, Stranger, 9, 0, 0, packet);
    packet[3] = 33;
    detail::IpxSeal(Stranger, 0, 1, packet, good);
    std::vector<std::vector<std::uint8_t>> strangers;
    auto variant = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> v(good, good + sizeof good);
        v[at] = value;
        strangers.push_back(v);
    };
    variant(0, 'X');                                                   // magic
    variant(4, 0x01);                                                  // a group address as sender
    variant(detail::IpxEnvelopeBytes + 3, 30);                         // Length field
    variant(detail::IpxEnvelopeBytes + detail::IpxDestSocketAt, 0x12); // another socket
    variant(detail::IpxEnvelopeBytes + detail::IpxDestNodeAt, 0x02);   // another station
    strangers.emplace_back(good, good + sizeof good - 1);              // short
    strangers.emplace_back(good, good + sizeof good);
    strangers.back().push_back(0); // long
    strangers.emplace_back(1500, std::uint8_t{0x5A});
    strangers.emplace_back(33, std::uint8_t{0xFF}); // a bare packet without the envelope
    strangers.emplace_back();                       // empty
    // The envelope of an earlier build: magic IPXu, no game number, 47 bytes.
    std::vector<std::uint8_t> old = {'I', 'P', 'X', 'u'};
    old.insert(old.end(), Stranger, Stranger + 6);
    old.insert(old.end(), {0, 0, 0, 2});
    old.insert(old.end(), packet, packet + 33);
    strangers.push_back(old);
    for (const auto& s : strangers) ASSERT_TRUE(raw.Send(s.data(), s.size()));
    ASSERT_TRUE(raw.Send(good, sizeof good));
    EXPECT_EQ(Drain(), std::vector<int>{9});
}

TEST_F(IpxStation, ThePacketAddressedToThisNodeIsTaken) {
    Open(43012);
    std::uint8_t own[6], packet[33], wire[detail::IpxDatagramBytes];
    ipxtest::OwnNode(own);
    MakePacket(43012, Stranger, 8, 0, 0, packet);
    std::memcpy(packet + detail::IpxDestNodeAt, own, 6);
    packet[3] = 33;
    detail::IpxSeal(Stranger, 0, 1, packet, wire);
    ASSERT_TRUE(ipxtest::RawSender(43012).Send(wire, sizeof wire));
    EXPECT_EQ(Drain(), std::vector<int>{8});
}

// Two senders take turns, and their packets must come out mixed just as they went in, not grouped
// by sender.
TEST_F(IpxStation, PacketsAreKeptInOrderOfArrival) {
    Open(43013);
    const ipxtest::RawSender raw(43013);
    std::vector<int> sent;
    for (int k = 1; k <= 60; ++k) {
        // Odd k goes out as Stranger with numbers 100, 101, 102 and so on, even k as Other with
        // 101, 102 and so on. Each sender's numbers rise by one, so none counts as a repeat
        // although the two ranges overlap.
        ASSERT_TRUE(raw.SendSealed(k % 2 ? Stranger : Other, static_cast<std::uint32_t>(100 + k / 2),
                                   static_cast<std::uint8_t>(k)));
        sent.push_back(k);
    }
    EXPECT_EQ(Drain(), sent);
}

// A station that reads late (a watcher behind the ring) finds more waiting in the host than
// its queue holds: it takes what fits, leaves the rest with the host and drops nothing.
TEST_F(IpxStation, AFullQueueLeavesTheRestWithTheHostAndDropsNothing) {
    Open(43014);
    const ipxtest::RawSender raw(43014);
    const std::uint64_t droppedBefore = IpxPacketsDropped();
    constexpr int Sent = detail::IpxArrivalQueue::Room + 100;
    for (std::uint32_t k = 1; k <= Sent; ++k) {
        ASSERT_TRUE(
            raw.SendSealed(Stranger, k, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8)));
        if (k % 64 == 0) IpxWaitPacket(TimeMicros()); // taken in as they come, while there is room
    }
    IpxWaitPacket(TimeMicros() + 20000);
    std::uint8_t p[33];
    for (int k = 1; k <= Sent; ++k) {
        if (k % 1000 == 0) IpxWaitPacket(TimeMicros() + 1000); // the host is read again, room or not
        ASSERT_TRUE(IpxReceivePacket(p)) << k;
        ASSERT_EQ(p[30] | p[31] << 8, k & 0xFFFF);
    }
    EXPECT_FALSE(IpxReceivePacket(p));
    EXPECT_EQ(IpxPacketsDropped(), droppedBefore);
}

TEST_F(IpxStation, SendingFillsTheLengthAndKeepsTheRest) {
    Open(43015);
    std::uint8_t node[6], packet[33], heard[33];
    ipxtest::OwnNode(node);
    MakePacket(43015, node, 17, 18, 19, packet);
    packet[4] = 0x3C; // whatever the game left in the other fields goes as it is
    packet[5] = 4;
    std::uint8_t expect[33];
    std::memcpy(expect, packet, 33);
    // A length of 33, high byte first: 0 and then 33.
    expect[2] = 0;
    expect[3] = 33;
    // Put in after the expected copy was taken: rubbish in the length field must be overwritten by
    // the send, not passed on.
    packet[2] = 0xAB;
    IpxSendPacket(packet);
    IpxWaitPacket(TimeMicros() + 2000000);
    ASSERT_TRUE(IpxReceivePacket(heard));
    EXPECT_EQ(0, std::memcmp(heard, expect, 33));
    // The station's own packet comes back once; a second copy would still be waiting here.
    EXPECT_FALSE(IpxPacketWaiting());
}

// The steps share one station and build on each other: each starts from the socket state that the
// one before left behind, so they cannot be reordered freely.
TEST_F(IpxStation, OpeningAndClosing) {
    std::uint16_t s = 43016;
    ASSERT_EQ(IpxOpenSocket(s), 0);
    EXPECT_EQ(IpxOpenSocket(s), 0xFF); // already open
    std::uint16_t other = 43017;
    EXPECT_EQ(IpxOpenSocket(other), 0xFE); // one socket only
    // The drain below shows that closing this other number left the open socket 43016 working.
    IpxCloseSocket(other);                 // not open: nothing happens
    std::uint8_t node[6], p[33];
    ipxtest::OwnNode(node);
    MakePacket(43016, node, 1, 0, 0, p);
    IpxSendPacket(p);
    EXPECT_EQ(Drain(), std::vector<int>{1});
    IpxCloseSocket(s);
    IpxSendPacket(p); // nowhere to go
    ipxtest::RawSender(43016).SendSealed(Stranger, 1, 2);
    // Neither the station's own packet nor the outside one may turn up; the empty result takes the
    // full 300 ms of silence.
    EXPECT_TRUE(Drain().empty());
    // Opened anew it hears again.
    ASSERT_EQ(IpxOpenSocket(s), 0);
    // Each raw datagram in this test has a new sequence number, so a missing packet can only be
    // due to the socket's state and not to the duplicate filter.
    ipxtest::RawSender(43016).SendSealed(Stranger, 2, 3);
    EXPECT_EQ(Drain(), std::vector<int>{3});
    // Closing throws away what was still waiting for the socket.
    ipxtest::RawSender(43016).SendSealed(Stranger, 3, 5);
    // The packet must be in the queue before the socket is closed. Otherwise there would be
    // nothing to throw away and the check after closing would prove nothing.
    const std::uint64_t until = RealTimeMicros() + 2000000;
    while (!IpxPacketWaiting() && RealTimeMicros() < until) IpxWaitPacket(TimeMicros() + 20000);
    ASSERT_TRUE(IpxPacketWaiting());
    IpxCloseSocket(s);
    EXPECT_FALSE(IpxReceivePacket(p));
    // Socket 0 asks for a free one, which then works like any other.
    std::uint16_t free = 0;
    ASSERT_EQ(IpxOpenSocket(free), 0);
    // The chosen number is written back into the variable, and the packet below has to be
    // addressed with it.
    EXPECT_NE(free, 0);
    MakePacket(free, node, 4, 0, 0, p);
    IpxSendPacket(p);
    EXPECT_EQ(Drain(), std::vector<int>{4});
}

TEST_F(IpxStation, DiscardThrowsAwayWhatWaits) {
    Open(43018);
    const ipxtest::RawSender raw(43018);
    for (std::uint32_t k = 1; k <= 3; ++k) raw.SendSealed(Stranger, k, static_cast<std::uint8_t>(k));
    const std::uint64_t until = RealTimeMicros() + 2000000;
    std::uint8_t p[33];
    // Leaves the loop at the first packet; the pause that follows gives the other two time to
    // arrive, so that the discard meets all three.
    while (RealTimeMicros() < until) {
        IpxWaitPacket(TimeMicros() + 20000);
        if (IpxPacketWaiting()) break;
    }
    usleep(100000); // the rest is in too
    IpxDiscardWaiting();
    EXPECT_FALSE(IpxReceivePacket(p));
    // The discard empties the queue but leaves the socket open, so a packet with a fresh number
    // still arrives.
    raw.SendSealed(Stranger, 4, 4);
    EXPECT_EQ(Drain(), std::vector<int>{4});
}

TEST_F(IpxStation, TheLoopbackStationDoesNotHearOtherInterfaces) {
    detail::IpxInterface found[detail::IpxMaxInterfaces];
    const std::string was = Options.Ipx;
    // The option names the whole network only while the interfaces are looked up. It is put back
    // before Open, so the station itself stays on the loopback.
    Options.Ipx = "lan";
    const int n = detail::IpxChooseInterfaces("lan", found);
    Options.Ipx = was;
    if (n == 0 || found[0].Address >> 24 == 127) GTEST_SKIP() << "no network interface besides the loopback";
    Open(43019);
    char address[32];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", found[0].Address >> 24,
                  found[0].Address >> 16 & 255, found[0].Address >> 8 & 255, found[0].Address & 255);
    ipxtest::RawSender(43019, address).SendSealed(Stranger, 1, 1);
    // This second datagram must arrive. It shows that the first was kept out by its interface and
    // not because the station was deaf.
    ipxtest::RawSender(43019, "127.0.0.1").SendSealed(Stranger, 2, 2);
    EXPECT_EQ(Drain(), std::vector<int>{2});
}

TEST_F(IpxStation, WaitingEndsAtTheDeadlineWithoutSpinning) {
    Open(43020);
    // std::clock counts processor time, TimeMicros elapsed time. A wait that polled without
    // sleeping would use about 300 ms of processor time here, far over the limit of 60.
    const std::clock_t cpu0 = std::clock();
    const std::uint64_t t0 = TimeMicros();
    IpxWaitPacket(t0 + 300000);
    const std::uint64_t waited = TimeMicros() - t0;
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_GE(waited, 300000u);
    // The lower bound is exact, since a wait without a packet may not end early; the upper one is
    // wide, to allow for a busy host.
    EXPECT_LT(waited, 3000000u);
    EXPECT_LT(cpuMs, 60.0) << "the wait burned the processor";
}

TEST_F(IpxStation, WaitingEndsWhenAPacketArrives) {
    Open(43021);
    // The child sends after 100 ms, when the parent is normally already inside its wait.
    const pid_t pid = fork();
    if (pid == 0) {
        usleep(100000);
        ipxtest::RawSender(43021).SendSealed(Stranger, 1, 6);
        // Leaves without running exit handlers or returning into the test runner, which would
        // otherwise carry on with the remaining tests in the child as well.
        _exit(0);
    }
    const std::uint64_t t0 = RealTimeMicros();
    IpxWaitPacket(TimeMicros() + 10000000);
    const std::uint64_t waited = RealTimeMicros() - t0;
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(IpxPacketWaiting());
    // The deadline lies ten seconds away, so returning in under five means that the packet ended
    // the wait.
    EXPECT_LT(waited, 5000000u);
}

// Under virtual time a wait with an open socket still takes real time, because packets come from
// outside, and the virtual clock is moved on to match.
TEST_F(IpxStation, InVirtualTimeTheDeadlineIsASpanOfRealWaiting) {
    Open(43022);
    detail::UseVirtualTime(true);
    const std::uint64_t v0 = TimeMicros(), r0 = RealTimeMicros();
    IpxWaitPacket(v0 + 200000);
    EXPECT_GE(TimeMicros(), v0 + 200000);
    EXPECT_LT(TimeMicros(), v0 + 400000); // moved on by what was waited, not more
    // Somewhat less than the 200 ms asked for, as tolerance between the two clocks.
    EXPECT_GE(RealTimeMicros() - r0, 150000u);
    // Without a socket nothing can come: the clock moves to the deadline at once.
    detail::IpxStop();
    const std::uint64_t v1 = TimeMicros(), r1 = RealTimeMicros();
    IpxWaitPacket(v1 + 5000000);
    EXPECT_GE(TimeMicros(), v1 + 5000000);
    // Five virtual seconds must pass in less than one real second.
    EXPECT_LT(RealTimeMicros() - r1, 1000000u);
}

namespace {
// Kept outside the test so that the handler, a lambda without captures, can set it.
bool CloseSeen = false;
}

TEST_F(IpxStation, AWaitTakesInWhatTheWindowSends) {
    Open(43023);
    CloseSeen = false;
    // The close is requested before the wait, and the handler must have run by the time the wait
    // returns, although no packet comes.
    SetCloseHandler([] { CloseSeen = true; });
    RequestClose();
    IpxWaitPacket(TimeMicros() + 50000);
    // Removed again, so that later tests do not run this handler.
    SetCloseHandler(nullptr);
    EXPECT_TRUE(CloseSeen);
}

TEST(IpxInstances, NodeAddressesDifferAndAreLocallyAdministered) {
    const auto lines = RunStations(2, [](int, const Cue& cue) {
        // Four bytes of network number followed by six bytes of node address. Printed in hex with
        // a space between, that makes 8 + 1 + 12 = 21 characters.
        std::uint8_t address[10];
        IpxGetAddress(address);
        cue.Ready();
        cue.WaitGo();
        char text[40];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x %02x%02x%02x%02x%02x%02x", address[0], address[1],
                      address[2], address[3], address[4], address[5], address[6], address[7], address[8],
                      address[9]);
        return std::string(text);
    });
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
        ASSERT_EQ(l.size(), 21u) << l;
        EXPECT_EQ(l.substr(0, 8), "00000000"); // network 0
        // The first byte of the node address: bit 0 clear means a single station, bit 1 set a
        // locally administered address, so first & 3 must be 2, as for 0x02 or 0x06.
        const int first = std::stoi(l.substr(9, 2), nullptr, 16);
        EXPECT_EQ(first & 3, 2) << l;
    }
    EXPECT_NE(lines[0], lines[1]);
}

// The answer follows the option at the moment of the call; no new instance is needed between the
// changes.
TEST(IpxInstances, TheOptionSaysWhetherADriverIsThere) {
    const std::string was = Options.Ipx;
    Options.Ipx = "off";
    EXPECT_FALSE(IpxInstalled());
    Options.Ipx = "lan";
    EXPECT_TRUE(IpxInstalled());
    Options.Ipx = "lan:127.0.0.1";
    EXPECT_TRUE(IpxInstalled());
    Options.Ipx = was;
}

TEST(IpxInstances, OptionValuesAreChecked) {
    struct Case {
        const char* Value;
        bool Good;
    };
    // The words are matched exactly, in lower case, and "lan:" needs a numeric address with
    // nothing after it. The last case is well formed but comes from a range reserved for
    // documentation, so no interface here should have it.
    for (const Case c :
         {Case{"lan", true}, Case{"off", true}, Case{"lan:127.0.0.1", true}, Case{"", false},
          Case{"LAN", false}, Case{"lan:", false}, Case{"lan:localhost", false}, Case{"lan:300.1.1.1", false},
          Case{"lan:127.0.0.1x", false}, Case{"on", false}, Case{"lan:203.0.113.254", false}}) {
        std::string message;
        EXPECT_EQ(IpxCheckOption(c.Value, message), c.Good) << c.Value;
        // A message is given exactly when the value is refused.
        EXPECT_EQ(message.empty(), c.Good) << c.Value << ": " << message;
    }
}

TEST(IpxInstances, LoopbackStationsHearEachOther) {
    const std::string was = Options.Ipx;
    // Set before RunStations forks, so that both children inherit it.
    Options.Ipx = "lan:127.0.0.1";
    const auto lines = RunStations(2, [](int index, const Cue& cue) {
        std::uint16_t socket = 43024;
        if (IpxOpenSocket(socket) != 0) return std::string("no socket");
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        MakePacket(43024, node, static_cast<std::uint8_t>(index + 1), 0, 0, p);
        IpxSendPacket(p);
        return Collect(2, 10);
    });
    Options.Ipx = was;
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines)
        EXPECT_EQ(Words(l), (std::multiset<std::string>{"1.0.0", "2.0.0"})) << l;
}

TEST(IpxInstances, MachineStopClosesTheSocket) {
    const auto lines = RunStations(1, [](int, const Cue& cue) {
        std::uint16_t socket = 43025;
        const int first = IpxOpenSocket(socket);
        MachineStop();
        const int again = IpxOpenSocket(socket); // 0 only if the first was closed
        cue.Ready();
        cue.WaitGo();
        // Expected is "0 0"; a socket still open would have given 255 as the second number.
        return std::to_string(first) + " " + std::to_string(again);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"0 0"});
}

TEST(IpxDuplicates, EachSequenceNumberOfASenderIsTakenOnce) {
    detail::IpxDuplicateFilter seen;
    struct Step {
        std::uint32_t Sequence;
        bool First;
    };
    // Late arrivals inside the window are taken once; older than it, never; the count wraps.
    for (const Step s : {Step{10, true}, Step{10, false}, Step{12, true}, Step{11, true}, Step{11, false},
                         Step{12, false}, Step{60, true}, Step{75, true}, Step{74, true}, Step{75, false},
                         Step{11, false}, Step{10, false}, Step{0u - 600u, false}, Step{76, true}}) {
        EXPECT_EQ(seen.FirstTime(Stranger, s.Sequence), s.First) << s.Sequence;
    }
    detail::IpxDuplicateFilter wrap;
    EXPECT_TRUE(wrap.FirstTime(Other, 0xFFFFFFFEu));
    EXPECT_TRUE(wrap.FirstTime(Other, 0xFFFFFFFFu));
    EXPECT_TRUE(wrap.FirstTime(Other, 0));
    EXPECT_TRUE(wrap.FirstTime(Other, 1));
    EXPECT_FALSE(wrap.FirstTime(Other, 0xFFFFFFFFu));
    EXPECT_FALSE(wrap.FirstTime(Other, 0));
}

// A station that reads late takes a hole and the sender's next few hundred packets in one go;
// the answer that fills the hole comes after all of them and is new all the same, once.
TEST(IpxDuplicates, WhatFillsAHoleBehindALongBacklogIsTakenOnce) {
    detail::IpxDuplicateFilter seen;
    for (std::uint32_t q = 1000; q < 1400; ++q) {
        if (q != 1010) {
            EXPECT_TRUE(seen.FirstTime(Stranger, q)) << q;
        }
    }
    EXPECT_TRUE(seen.FirstTime(Stranger, 1010));
    EXPECT_FALSE(seen.FirstTime(Stranger, 1010));
    EXPECT_FALSE(seen.FirstTime(Stranger, 1011));
}

// A stranger on the segment sends a real station's address with numbers far ahead: the real
// station's packets must still be taken, once each, and so must the stranger's (the layers
// above tell them apart). A real sender whose packets were lost for a while goes on too.
TEST(IpxDuplicates, AJumpAheadDoesNotShutOutTheRealSender) {
    detail::IpxDuplicateFilter seen;
    for (std::uint32_t q = 100; q < 110; ++q) EXPECT_TRUE(seen.FirstTime(Stranger, q)) << q;
    EXPECT_TRUE(seen.FirstTime(Stranger, 5000000));
    EXPECT_TRUE(seen.FirstTime(Stranger, 5000001));
    EXPECT_FALSE(seen.FirstTime(Stranger, 5000001));
    for (std::uint32_t q = 110; q < 300; ++q) {
        EXPECT_TRUE(seen.FirstTime(Stranger, q)) << q;
        EXPECT_FALSE(seen.FirstTime(Stranger, q)) << q; // its double, by a second path
        if (q % 50 == 0) {
            EXPECT_TRUE(seen.FirstTime(Stranger, 7000000 + q)) << "another jump at " << q;
        }
    }
    EXPECT_FALSE(seen.FirstTime(Stranger, 150)); // a replay from long ago
    // A gap longer than the window: the sender's stream goes on after it.
    EXPECT_TRUE(seen.FirstTime(Stranger, 1000));
    EXPECT_TRUE(seen.FirstTime(Stranger, 1001));
    EXPECT_FALSE(seen.FirstTime(Stranger, 1000));
    EXPECT_TRUE(seen.FirstTime(Stranger, 999));
}

// The filter remembers a fixed number of senders. This fills all places, then shows which one
// gives way to a newcomer.
TEST(IpxDuplicates, SendersAreToldApartAndTheLongestSilentIsForgotten) {
    detail::IpxDuplicateFilter seen;
    std::uint8_t id[6] = {0x02, 0, 0, 0, 0, 0};
    for (int k = 0; k < detail::IpxDuplicateFilter::Senders; ++k) {
        id[5] = static_cast<std::uint8_t>(k);
        EXPECT_TRUE(seen.FirstTime(id, 1)) << k; // the same number from each sender
    }
    id[5] = 0;
    // Even a refused repeat counts as hearing from the sender; that is why sender 1, and not
    // sender 0, is the oldest afterwards.
    EXPECT_FALSE(seen.FirstTime(id, 1)); // sender 0 heard again: now the most recent
    id[5] = 200;
    EXPECT_TRUE(seen.FirstTime(id, 1)); // a new one pushes out sender 1, silent the longest
    id[5] = 0;
    EXPECT_FALSE(seen.FirstTime(id, 1));
    id[5] = 1;
    // Sender 1 was forgotten, so its old number 1 passes as new.
    EXPECT_TRUE(seen.FirstTime(id, 1));
}

TEST(IpxEnvelope, OursIsReadBackAsSealed) {
    std::uint8_t packet[33], wire[detail::IpxDatagramBytes], own[6] = {0x02, 1, 2, 3, 4, 5};
    MakePacket(0x869C, Stranger, 1, 2, 3, packet);
    packet[3] = 33;
    detail::IpxSeal(Stranger, 0xA1B2C3D4u, 0x01020304u, packet, wire);
    EXPECT_EQ(sizeof wire, 51u);
    EXPECT_EQ(0, std::memcmp(wire, "IPX2", 4));
    EXPECT_EQ(wire[10], 0xA1); // the game, high byte first
    EXPECT_EQ(wire[13], 0xD4);
    EXPECT_EQ(wire[14], 1); // then the sequence
    EXPECT_EQ(wire[17], 4);
    detail::IpxDatagram d;
    ASSERT_TRUE(detail::IpxOpen(wire, sizeof wire, 0x869C, own, d));
    EXPECT_EQ(d.Game, 0xA1B2C3D4u);
    EXPECT_EQ(d.Sequence, 0x01020304u);
    EXPECT_EQ(0, std::memcmp(d.Sender, Stranger, 6));
    EXPECT_EQ(0, std::memcmp(d.Packet, packet, 33));
    EXPECT_FALSE(detail::IpxOpen(wire, sizeof wire, 0x869D, own, d));
    EXPECT_FALSE(detail::IpxOpen(nullptr, 0, 0x869C, own, d));
}

TEST(IpxGames, AStationKeptToAGameTakesItsOwnAndUnnumberedOnly) {
    struct Case {
        std::uint32_t KeptTo, Game;
        bool Taken;
    };
    // The low byte is the game's round: every round of the game is taken.
    for (const Case c : {Case{0, 0, true}, Case{0, 0x700, true}, Case{0, 0xFFFFFFFF, true},
                         Case{0x700, 0x700, true}, Case{0x700, 0, true}, Case{0x700, 0x800, false},
                         Case{0x700, 0x80000700, false}, Case{0x700, 0x701, true}, Case{0x7FF, 0x700, true},
                         Case{0x700, 0x6FF, false}, Case{0xFFFFFFFF, 0xFFFFFFFF, true},
                         Case{0xFFFFFF00, 0xFFFFFF2A, true}, Case{0xFFFFFFFF, 0x7FFFFFFF, false}})
        EXPECT_EQ(detail::IpxGameAdmits(c.KeptTo, c.Game), c.Taken) << c.KeptTo << " " << c.Game;
}

TEST(IpxGames, KeepingToAGameDropsWhatWaitsOfOthersInOrder) {
    detail::IpxArrivalQueue q;
    std::uint8_t p[33] = {};
    const std::uint32_t games[] = {0x500, 0, 0x600, 0x501, 0x600, 0};
    for (int k = 0; k < 6; ++k) {
        p[30] = static_cast<std::uint8_t>(k);
        ASSERT_TRUE(q.Push(p, games[k]));
    }
    q.KeepToGame(0x500);
    std::vector<std::pair<int, std::uint32_t>> left;
    std::uint32_t game = 99;
    while (q.Pop(p, &game)) left.emplace_back(p[30], game);
    EXPECT_EQ(left, (std::vector<std::pair<int, std::uint32_t>>{{0, 0x500}, {1, 0}, {3, 0x501}, {5, 0}}));
}

TEST_F(IpxStation, AStationKeptToAGameHearsOnlyItAndStampsItsOwnPackets) {
    Open(43080);
    ipxtest::RawSender raw(43080);
    raw.Game = 0x900;
    ASSERT_TRUE(raw.SendSealed(Stranger, 1, 1)); // waiting when the station picks its game
    std::uint64_t until = RealTimeMicros() + 2000000;
    while (!IpxPacketWaiting() && RealTimeMicros() < until) IpxWaitPacket(TimeMicros() + 20000);
    IpxKeepToGame(0x700);
    raw.Game = 0x700;
    ASSERT_TRUE(raw.SendSealed(Stranger, 2, 2));
    raw.Game = 0;
    ASSERT_TRUE(raw.SendSealed(Stranger, 3, 3)); // a station still looking for a game
    raw.Game = 0x800;
    ASSERT_TRUE(raw.SendSealed(Other, 1, 4));
    // Another game's numbers are its own: they do not make this game's look old.
    raw.Game = 0x700;
    ASSERT_TRUE(raw.SendSealed(Other, 1, 5));
    std::uint8_t own[6], p[33];
    ipxtest::OwnNode(own);
    MakePacket(43080, own, 6, 0, 0, p);
    IpxSendPacket(p);
    std::vector<std::pair<int, std::uint32_t>> heard;
    until = RealTimeMicros() + 2000000;
    while (heard.size() < 4 && RealTimeMicros() < until) {
        IpxWaitPacket(TimeMicros() + 20000);
        while (IpxReceivePacket(p)) heard.emplace_back(p[30], IpxLastPacketGame());
    }
    EXPECT_EQ(Drain(), std::vector<int>{});
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::uint32_t>>{{2, 0x700}, {3, 0}, {5, 0x700}, {6, 0x700}}));
}

TEST(IpxNotes, ANoteOpensAsSealedAndNothingElseDoes) {
    const std::uint8_t note[5] = {'S', 1, 2, 3, 4};
    std::uint8_t wire[detail::IpxNoteDatagramMost];
    const std::size_t n = detail::IpxSealNote(Stranger, 0xA1B2C300, 0x869C, note, sizeof note, wire);
    ASSERT_EQ(n, detail::IpxNoteHeadBytes + sizeof note);
    IpxNote got;
    ASSERT_TRUE(detail::IpxOpenNote(wire, n, 0x869C, got));
    EXPECT_EQ(got.Game, 0xA1B2C300u);
    EXPECT_EQ(0, std::memcmp(got.Sender, Stranger, 6));
    EXPECT_EQ(got.Size, sizeof note);
    EXPECT_EQ(0, std::memcmp(got.Data, note, sizeof note));
    // Another socket, a cut or a padded datagram, a length byte that lies, a group sender.
    EXPECT_FALSE(detail::IpxOpenNote(wire, n, 0x869D, got));
    EXPECT_FALSE(detail::IpxOpenNote(wire, n - 1, 0x869C, got));
    std::uint8_t longer[sizeof wire + 1] = {};
    std::memcpy(longer, wire, n);
    EXPECT_FALSE(detail::IpxOpenNote(longer, n + 1, 0x869C, got));
    std::uint8_t bad[sizeof wire];
    std::memcpy(bad, wire, n);
    bad[16] = 0;
    EXPECT_FALSE(detail::IpxOpenNote(bad, n, 0x869C, got));
    std::memcpy(bad, wire, n);
    bad[4] |= 1;
    EXPECT_FALSE(detail::IpxOpenNote(bad, n, 0x869C, got));
    EXPECT_FALSE(detail::IpxOpenNote(wire, detail::IpxNoteHeadBytes, 0x869C, got));
}

TEST_F(IpxStation, NotesOfTheGameWakeAWaitAndComeWithTheirSender) {
    Open(43097);
    IpxKeepToGame(0x4200);
    const ipxtest::RawSender raw(43097);
    auto send = [&](const std::uint8_t* sender, std::uint32_t game, std::uint8_t first) {
        const std::uint8_t note[3] = {first, 7, 8};
        std::uint8_t wire[detail::IpxNoteDatagramMost];
        return raw.Send(wire, detail::IpxSealNote(sender, game, 43097, note, sizeof note, wire));
    };
    ASSERT_TRUE(send(Other, 0x4300, 'x')); // another game's
    ASSERT_TRUE(send(Stranger, 0x4201, 'a')); // this game's, a later round
    const std::uint64_t start = RealTimeMicros();
    IpxWaitPacket(TimeMicros() + 2000000);
    EXPECT_LT(RealTimeMicros() - start, 1000000u) << "a note did not end the wait";
    IpxNote got;
    ASSERT_TRUE(IpxReceiveNote(got));
    EXPECT_EQ(got.Data[0], 'a');
    EXPECT_EQ(got.Game, 0x4201u);
    EXPECT_EQ(0, std::memcmp(got.Sender, Stranger, 6));
    // The station's own notes do not come back to it.
    const std::uint8_t mine[1] = {'m'};
    IpxSendNote(mine, 1);
    const std::uint64_t until = RealTimeMicros() + 300000;
    while (RealTimeMicros() < until) IpxWaitPacket(TimeMicros() + 20000);
    EXPECT_FALSE(IpxReceiveNote(got));
    EXPECT_EQ(Drain(), std::vector<int>{});
}

TEST(IpxPeers, TheListIsReadAndChecked) {
    struct Case {
        const char* List;
        bool Good;
        int Count;
    };
    for (const Case c :
         {Case{"127.0.0.1", true, 1}, Case{"10.0.0.2:5000,10.0.0.3", true, 2},
          Case{"10.0.0.2,10.0.0.2", true, 1}, Case{"10.0.0.2,10.0.0.2:34460", true, 2},
          Case{"localhost:65535", true, 1}, Case{"", false, 0}, Case{"10.0.0.2,", false, 0},
          Case{",10.0.0.2", false, 0}, Case{"10.0.0.2:", false, 0}, Case{"10.0.0.2:0", false, 0},
          Case{"10.0.0.2:65536", false, 0}, Case{"10.0.0.2:12x", false, 0}, Case{":5000", false, 0},
          Case{"300.0.0.1", false, 0}}) {
        detail::IpxPeerList peers;
        std::string message;
        EXPECT_EQ(detail::IpxParsePeers(c.List, peers, message), c.Good) << c.List;
        EXPECT_EQ(message.empty(), c.Good) << c.List << ": " << message;
        if (c.Good) {
            EXPECT_EQ(peers.Count(), c.Count) << c.List;
        }
    }
    detail::IpxPeerList peers;
    std::string list, message;
    for (int k = 0; k <= detail::IpxMaxPeers; ++k)
        list += (k ? ",10.1.0." : "10.1.0.") + std::to_string(k + 1);
    EXPECT_FALSE(detail::IpxParsePeers(list, peers, message));
    EXPECT_NE(message.find("more than"), std::string::npos) << message;
}

TEST(IpxPeers, ThePeersOptionIsCheckedBeforeStart) {
    for (const char* good : {"peers:127.0.0.1", "peers:127.0.0.1:5000,192.0.2.1"}) {
        std::string message;
        EXPECT_TRUE(IpxCheckOption(good, message)) << good << ": " << message;
    }
    for (const char* bad : {"peers:", "peers", "peers:1.2.3.4:99999"}) {
        std::string message;
        EXPECT_FALSE(IpxCheckOption(bad, message)) << bad;
        EXPECT_FALSE(message.empty()) << bad;
    }
}

namespace {

// A plain socket on the loopback standing for a peer station: what reaches it, and a way to
// send from it.
struct RawPeer {
    int Fd = -1;
    std::uint16_t Port = 0;
    RawPeer() {
        Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(Fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        socklen_t size = sizeof at;
        getsockname(Fd, reinterpret_cast<sockaddr*>(&at), &size);
        Port = ntohs(at.sin_port);
    }
    ~RawPeer() { close(Fd); }
    // The Token bytes of our datagrams that reach it within `ms`, each packet once: a station
    // that hears nothing back repeats its last packet, and a station drops such doubles.
    std::vector<int> Heard(int ms) const {
        std::vector<int> tokens;
        pollfd p{Fd, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            std::uint8_t data[256];
            const ssize_t n = recv(Fd, data, sizeof data, 0);
            if (n != static_cast<ssize_t>(detail::IpxDatagramBytes) || std::memcmp(data, "IPX2", 4) != 0) continue;
            const std::uint32_t sequence = static_cast<std::uint32_t>(data[14] << 24 | data[15] << 16 | data[16] << 8 | data[17]);
            if (Seen.insert(sequence).second) tokens.push_back(data[detail::IpxEnvelopeBytes + 30]);
        }
        return tokens;
    }
    mutable std::set<std::uint32_t> Seen; // the sequence numbers heard so far
    void SendTo(std::uint16_t port, const std::uint8_t* data, std::size_t size) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(Fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
};

} // namespace

// One station with peers on the loopback: it sends each packet by unicast to the peers it was
// given, hears itself once although its own address is on the list, and adds a station that
// sent it one of our datagrams, but not a sender of anything else.
TEST_F(IpxStation, PeersGetEveryPacketByUnicastAndSendersAreLearnt) {
    const RawPeer listed, stranger, newcomer;
    Options.Ipx = "peers:127.0.0.1,127.0.0.1:" + std::to_string(listed.Port);
    Open(43081);
    std::uint8_t own[6], p[33], wire[detail::IpxDatagramBytes];
    ipxtest::OwnNode(own);
    MakePacket(43081, own, 1, 0, 0, p);
    IpxSendPacket(p);
    EXPECT_EQ(listed.Heard(200), std::vector<int>{1});
    EXPECT_EQ(Drain(), std::vector<int>{1}); // itself, once: the copy to its own address is a double

    stranger.SendTo(43081, reinterpret_cast<const std::uint8_t*>("hello"), 5);
    MakePacket(43081, Stranger, 2, 0, 0, p);
    p[3] = 33;
    detail::IpxSeal(Stranger, 0, 1, p, wire);
    newcomer.SendTo(43081, wire, sizeof wire);
    EXPECT_EQ(Drain(), std::vector<int>{2});
    MakePacket(43081, own, 3, 0, 0, p);
    IpxSendPacket(p);
    EXPECT_EQ(listed.Heard(200), std::vector<int>{3});
    // The newcomer may also get a repeat of the first packet, sent while the segment was quiet.
    const std::vector<int> learnt = newcomer.Heard(200);
    EXPECT_NE(std::find(learnt.begin(), learnt.end(), 3), learnt.end());
    EXPECT_EQ(stranger.Heard(100), std::vector<int>{});
}

// Even while some other program of this host is in the group.
TEST_F(IpxStation, TheGroupIsNotHeardWithPeers) {
    const int member = socket(AF_INET, SOCK_DGRAM, 0);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = htonl(detail::IpxGroup);
    join.imr_address.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    Options.Ipx = "peers:127.0.0.1";
    Open(43083);
    ASSERT_TRUE(ipxtest::RawSender(43083).SendSealed(Stranger, 1, 1));
    EXPECT_EQ(Drain(), std::vector<int>{});
    close(member);
}
