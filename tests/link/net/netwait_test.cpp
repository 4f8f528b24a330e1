// A ring member asleep in a broadcast is woken by the packet it waits for, whoever sent it:
// here by a peer that is not this program's stand-in at all, plain UDP on the loopback that
// sends nothing but the game's datagrams. Its hop must cost what a hop on the host costs, not
// whatever a sleep that did not watch for that packet lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "../machine/ipx_stations.h"
#include "link/net/netdriver.h"
#include "link/ring/netring.h"
#include "support/ipx_measure.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t Peer[6] = {0x02, 0x50, 0x45, 0x45, 0x52, 0x01};

// The peer's ear: the game's group on `port`, joined on the loopback as a station would.
int GroupListener(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(machine::detail::IpxGroup);
    ip_mreq join{};
    join.imr_multiaddr.s_addr = htonl(machine::detail::IpxGroup);
    join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to a second on `fd` for the station's packet (t, a, b); the peer's own are passed
// over.
bool HeardFromStation(int fd, std::uint16_t port, std::uint8_t t, std::uint8_t a, std::uint8_t b) {
    const auto end = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        std::uint8_t data[64];
        const ssize_t got = recv(fd, data, sizeof data, MSG_DONTWAIT);
        machine::detail::IpxDatagram d;
        if (got <= 0 || !machine::detail::IpxOpen(data, static_cast<std::size_t>(got), port, Peer, d))
            continue;
        if (std::memcmp(d.Sender, Peer, 6) != 0 && d.Packet[30] == t && d.Packet[31] == a &&
            d.Packet[32] == b)
            return true;
    }
    return false;
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct RealStation : ::testing::Test {
    bool WasVirtual = false;
    std::string WasIpx;
    std::uint32_t WasTimeout = 0;
    void SetUp() override {
        WasVirtual = machine::VirtualTime();
        WasIpx = machine::Options.Ipx;
        WasTimeout = machine::Options.LinkTimeoutSec;
        machine::detail::UseVirtualTime(false);
        machine::Options.Ipx = "lan:127.0.0.1";
        machine::Options.LinkTimeoutSec = 5;
        machine::detail::IpxNewInstance();
        IpxService = MachineIpxService();
        NetworkReady = false;
    }
    void TearDown() override {
        CloseNetLink();
        GameSocket = DefaultGameSocket;
        machine::detail::IpxNewInstance();
        machine::Options.Ipx = WasIpx;
        machine::Options.LinkTimeoutSec = WasTimeout;
        machine::detail::UseVirtualTime(WasVirtual);
    }
};

} // namespace

TEST_F(RealStation, AMemberIsWokenByThePacketOfAPeerThatIsNotTheStandIn) {
    constexpr std::uint16_t Port = 43191;
    constexpr int Hops = 200;
    GameSocket = Port;
    ASSERT_TRUE(NetLinkSetup());
    const int ear = GroupListener(Port);
    ASSERT_GE(ear, 0);
    // The peer speaks every broadcast of the ring {1, 2}: it hands the token to this station
    // (member 2), times it until this station hands it back, and frees the ring.
    std::vector<double> trips;
    std::thread peer([&] {
        const ipxtest::RawSender raw(Port);
        std::uint32_t sequence = 0;
        for (int k = 0; k < Hops; ++k) {
            const auto a = static_cast<std::uint8_t>(k), b = static_cast<std::uint8_t>(k >> 8);
            const auto t0 = Clock::now();
            if (!raw.SendSealed(Peer, ++sequence, 2, a, b) || !HeardFromStation(ear, Port, 1, a, b)) return;
            trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            raw.SendSealed(Peer, ++sequence, RingFree, RingFree, RingFree);
        }
    });
    RingStart();
    RingMembers members{};
    members[1] = members[2] = true;
    for (int k = 0; k < Hops; ++k) {
        std::uint8_t first = 0, second = 0;
        if (RingBroadcast(members, 2, 1, first, second) != LinkOutcome::Done) break;
        EXPECT_EQ(first | second << 8, k);
    }
    peer.join();
    close(ear);
    ASSERT_EQ(trips.size(), static_cast<std::size_t>(Hops));
    // Two hops: to this station and back to the peer, each woken from poll.
    const double hop = Median(trips) / 2;
    const double raw = machine::MeasureUdpHopMicros(machine::UdpPath::LoopbackUnicast, true, 200, Port + 1);
    std::printf("hop to a member and back, halved: %.1f us; raw loopback hop %.1f us\n", hop, raw);
    // A station that slept past its packet would show its sleep here, milliseconds.
    EXPECT_LT(hop, 500.0) << "raw hop " << raw << " us";
}
