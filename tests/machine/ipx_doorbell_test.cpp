// The doorbells of the IPX stand-in: a packet rings the "now" bell of its first byte before it
// goes out and the "after" bell once it has; a wait sleeps on the bells it watches only while no
// packet that rang for them is still on its way to the station's own socket, whichever of the
// two came first, and a bell nobody watches wakes nobody.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/ipx/detail/doorbell.h"
#include "machine/ipx/detail/envelope.h"
#include "machine/ipx/detail/ipx.h"
#include "machine/ipx/ipx.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"

#include "ipx_stations.h"

using namespace machine;
using namespace machine::detail;

namespace {

constexpr std::uint8_t Sender[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// Each test on a port of its own: tests run side by side, and bells of one port hear them all.
std::uint16_t Port = 0;

// A socket in `group` on the test's port, on the loopback.
int OpenOnLoopback(std::uint32_t group) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(Port);
    at.sin_addr.s_addr = htonl(group);
    ip_mreqn join{};
    join.imr_multiaddr.s_addr = htonl(group);
    join.imr_address.s_addr = htonl(INADDR_LOOPBACK);
    join.imr_ifindex = static_cast<int>(if_nametoindex("lo"));
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int Opened = 0;
int CountingOpen(std::uint32_t group) {
    ++Opened;
    return OpenOnLoopback(group);
}

IpxWake WakeFor(std::vector<std::uint8_t> tokens, std::vector<std::uint8_t> soon = {}) {
    IpxWake w;
    for (std::uint8_t t : tokens) w.Tokens[w.Count++] = t;
    for (std::uint8_t t : soon) w.Soon[w.SoonCount++] = t;
    return w;
}

// A doorbell on the loopback, and a sender that rings its bells as a station does.
struct IpxDoorbellTest : ::testing::Test {
    IpxDoorbell Door;
    int Out = -1;
    std::uint32_t Sequence = 0;
    int Station = -1; // stands for the station's own socket

    void SetUp() override {
        Opened = 0;
        Door.Attach(CountingOpen);
        Out = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr via{};
        via.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(Out, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
        Station = socket(AF_INET, SOCK_DGRAM, 0);
    }
    void TearDown() override {
        Door.Close();
        close(Out);
        close(Station);
    }
    void Install(const IpxWake& w) {
        Door.Install(w);
        ASSERT_TRUE(Door.Usable()) << "the loopback refused a bell";
        Door.Active = true;
    }
    // The datagram a station sends for (t, a, b).
    std::vector<std::uint8_t> Packet(std::uint8_t t, std::uint8_t a = 0, std::uint8_t b = 0) {
        std::uint8_t packet[33] = {};
        packet[30] = t;
        packet[31] = a;
        packet[32] = b;
        std::vector<std::uint8_t> wire(IpxDatagramBytes);
        IpxSeal(Sender, ++Sequence, packet, wire.data());
        return wire;
    }
    void Ring(const std::vector<std::uint8_t>& wire, bool after) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(Port);
        to.sin_addr.s_addr = htonl(IpxBellGroup(wire[IpxEnvelopeBytes + 30], after));
        sendto(Out, wire.data(), IpxEnvelopeBytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Whether a wait would be woken now: some descriptor it sleeps on is readable.
    bool Woken() const {
        pollfd watch[IpxDoorbell::MaxOpen];
        const int n = Door.WaitOn(Station, watch);
        return poll(watch, static_cast<nfds_t>(n), 50) > 0;
    }
    // A wait sleeps on the bells (not on the station's socket).
    bool OnBells() const {
        pollfd watch[IpxDoorbell::MaxOpen];
        return Door.WaitOn(Station, watch) > 0 && watch[0].fd != Station;
    }
};

} // namespace

TEST_F(IpxDoorbellTest, OnlyTheWatchedTokensRingAndARingIsOwedUntilItsPacketIsRead) {
    Port = 43101;
    Install(WakeFor({5, 17}));
    struct Case {
        std::uint8_t T;
        bool Rings;
    };
    for (const Case c : {Case{5, true}, Case{17, true}, Case{6, false}, Case{0, false}, Case{255, false}}) {
        const auto wire = Packet(c.T, 1, 2);
        Ring(wire, false);
        EXPECT_EQ(Woken(), c.Rings) << int(c.T);
        Door.Drain();
        EXPECT_EQ(OnBells(), !c.Rings)
            << int(c.T) << ": rang, not read yet: the wait watches the station's socket";
        EXPECT_EQ(IpxWakeMatches(WakeFor({5, 17}), wire.data(), wire.size()), c.Rings);
        Door.Read(wire.data(), wire.size()); // the station reads it: nothing owed any more
        EXPECT_TRUE(OnBells()) << int(c.T);
        EXPECT_FALSE(Woken()) << int(c.T);
    }
}

TEST_F(IpxDoorbellTest, APacketReadBeforeItsRingOwesNothing) {
    Port = 43102;
    Install(WakeFor({3}));
    const auto first = Packet(3);
    Door.Read(first.data(), first.size()); // the station's socket had it first
    Ring(first, false);
    EXPECT_TRUE(Woken());
    Door.Drain();
    EXPECT_TRUE(OnBells());
    const auto second = Packet(3);
    Ring(second, false);
    Door.Drain();
    EXPECT_FALSE(OnBells());
    Door.Forget(); // a whole quiet step: what rang and never came is given up
    EXPECT_TRUE(OnBells());
}

TEST_F(IpxDoorbellTest, AnAfterRingWakesButOwesNothing) {
    Port = 43103;
    Install(WakeFor({9}, {7}));
    const auto wire = Packet(7);
    Ring(wire, false); // the "now" bell of 7 is not watched
    EXPECT_FALSE(Woken());
    Ring(wire, true);
    EXPECT_TRUE(Woken());
    Door.Drain();
    EXPECT_TRUE(OnBells());
    EXPECT_FALSE(Woken());
}

// The speaker of one broadcast watches its own token and the free ring; the next broadcast it
// watches its token alone. The free ring's bell stays open, wakes nobody meanwhile, and what
// rang for it while unwatched is owed once it is watched again, if its packet is not read yet.
TEST_F(IpxDoorbellTest, ABellNobodyWatchesWakesNobodyAndStillPairsItsRings) {
    Port = 43104;
    Install(WakeFor({2, 17}));
    Install(WakeFor({2}));
    EXPECT_EQ(Opened, 2);
    const auto early = Packet(17);
    Ring(early, false);
    EXPECT_FALSE(Woken());
    Door.Drain();
    EXPECT_TRUE(OnBells());
    Door.Read(early.data(), early.size());
    const auto late = Packet(17);
    Ring(late, false);
    Door.Drain();
    Install(WakeFor({2, 17}));
    EXPECT_EQ(Opened, 2) << "bells already open are not opened again";
    EXPECT_FALSE(OnBells()) << "the free ring rang and is not read yet";
    Door.Read(late.data(), late.size());
    EXPECT_TRUE(OnBells());
    EXPECT_FALSE(Woken());
}

TEST_F(IpxDoorbellTest, AnInactiveOrEmptyWakeSleepsOnTheStationsSocket) {
    Port = 43105;
    pollfd watch[IpxDoorbell::MaxOpen];
    EXPECT_EQ(Door.WaitOn(Station, watch), 1);
    EXPECT_EQ(watch[0].fd, Station);
    Door.Install(WakeFor({5}));
    EXPECT_FALSE(OnBells());
    Door.Active = true;
    EXPECT_TRUE(OnBells());
    Door.Install(WakeFor({}));
    EXPECT_FALSE(OnBells());
}

TEST_F(IpxDoorbellTest, ABellTheHostRefusesEndsTheDoorbells) {
    Port = 43106;
    Door.Attach([](std::uint32_t) { return -1; });
    Door.Install(WakeFor({5}));
    EXPECT_FALSE(Door.Usable());
    Door.Active = true;
    EXPECT_FALSE(OnBells());
}

TEST_F(IpxDoorbellTest, ASentPacketRingsItsNowAndAfterBells) {
    Port = 43107;
    const bool wasVirtual = VirtualTime();
    const std::string wasIpx = Options.Ipx;
    detail::UseVirtualTime(false);
    Options.Ipx = "lan:127.0.0.1";
    detail::IpxNewInstance();
    std::uint16_t socket = Port;
    ASSERT_EQ(IpxOpenSocket(socket), 0);
    const int now = OpenOnLoopback(IpxBellGroup(12, false));
    const int after = OpenOnLoopback(IpxBellGroup(12, true));
    const int other = OpenOnLoopback(IpxBellGroup(13, false));
    std::uint8_t own[10], packet[33];
    IpxGetAddress(own);
    ipxtest::MakePacket(Port, own + 4, 12, 0, 0, packet);
    IpxSendPacket(packet);
    std::uint8_t heard[33];
    ASSERT_TRUE(IpxReceivePacket(heard)); // the station hears itself
    for (const int fd : {now, after}) {
        std::uint8_t ring[64];
        const ssize_t got = recv(fd, ring, sizeof ring, MSG_DONTWAIT);
        ASSERT_EQ(got, static_cast<ssize_t>(IpxEnvelopeBytes));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ring), 4), "IPXu");
        EXPECT_EQ(std::memcmp(ring + 4, own + 4, 6), 0) << "the ring names its packet's sender";
    }
    std::uint8_t ring[64];
    EXPECT_LT(recv(other, ring, sizeof ring, MSG_DONTWAIT), 0) << "another token's bell stays silent";
    close(now);
    close(after);
    close(other);
    detail::IpxNewInstance();
    Options.Ipx = wasIpx;
    detail::UseVirtualTime(wasVirtual);
}
