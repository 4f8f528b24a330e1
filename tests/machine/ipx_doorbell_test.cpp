// The doorbell of the IPX stand-in: the host's filter rings for exactly the datagrams the
// wake's patterns name, and a wait goes back to sleeping on the doorbell only once every
// packet that rang has been read from the station's own socket, whichever came first.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "machine/ipx_doorbell.h"
#include "machine/ipx_envelope.h"

using namespace machine;
using namespace machine::detail;

namespace {

constexpr std::uint8_t Sender[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

IpxWake WakeFor(std::initializer_list<std::vector<std::uint8_t>> patterns) {
    IpxWake w;
    for (const auto& p : patterns) {
        IpxWake::Match& m = w.Matches[w.Count++];
        m.Length = static_cast<std::uint8_t>(p.size());
        for (std::size_t k = 0; k < p.size(); ++k) m.Bytes[k] = p[k];
    }
    return w;
}

// A doorbell on a loopback port of its own, and a sender to it.
struct IpxDoorbellTest : ::testing::Test {
    IpxDoorbell Door;
    int Out = -1;
    sockaddr_in To{};
    std::uint32_t Sequence = 0;

    void SetUp() override {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        To.sin_family = AF_INET;
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&To), sizeof To), 0);
        socklen_t size = sizeof To;
        getsockname(fd, reinterpret_cast<sockaddr*>(&To), &size);
        Door.Attach(fd);
        if (Door.Fd < 0) GTEST_SKIP() << "skipped: this host has no socket filters";
        Out = socket(AF_INET, SOCK_DGRAM, 0);
    }
    void TearDown() override {
        Door.Close();
        close(Out);
    }
    // Sends a datagram with data bytes (t, a, b) and gives back what was sent.
    std::vector<std::uint8_t> Send(std::uint8_t t, std::uint8_t a, std::uint8_t b) {
        std::uint8_t packet[33] = {};
        packet[30] = t;
        packet[31] = a;
        packet[32] = b;
        std::vector<std::uint8_t> wire(IpxDatagramBytes);
        IpxSeal(Sender, ++Sequence, packet, wire.data());
        sendto(Out, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof To);
        pollfd p{Door.Fd, POLLIN, 0};
        poll(&p, 1, 50); // loopback delivers at once; a ring, if any, is there by now
        return wire;
    }
    bool Sleeping() const { return Door.WaitOn(-7) == Door.Fd; }
};

} // namespace

TEST_F(IpxDoorbellTest, RingsForExactlyThePatternsOfTheWake) {
    struct Case {
        std::uint8_t T, A, B;
        bool Rings;
    };
    // Token 5 alone, or the three bytes 17 17 17: the ones that differ late must not ring.
    const Case cases[] = {{5, 0, 0, true},     {5, 9, 9, true},     {6, 0, 0, false},
                          {17, 17, 17, true},  {17, 17, 16, false}, {17, 16, 17, false},
                          {17, 0, 0, false},   {0, 0, 0, false},    {255, 255, 255, false}};
    Door.Install(WakeFor({{5}, {17, 17, 17}}));
    Door.Active = true;
    for (const Case& c : cases) {
        const auto wire = Send(c.T, c.A, c.B);
        Door.Drain();
        EXPECT_EQ(Sleeping(), !c.Rings) << int(c.T) << " " << int(c.A) << " " << int(c.B);
        EXPECT_EQ(IpxWakeMatches(Door.Installed, wire.data(), wire.size()), c.Rings);
        Door.Read(wire.data(), wire.size()); // the station reads it: nothing owed any more
        EXPECT_TRUE(Sleeping());
    }
}

TEST_F(IpxDoorbellTest, APacketReadBeforeItsRingOwesNothing) {
    Door.Install(WakeFor({{3}}));
    Door.Active = true;
    const auto first = Send(3, 1, 1);
    Door.Read(first.data(), first.size()); // the station's socket had it first
    Door.Drain();
    EXPECT_TRUE(Sleeping());
    const auto second = Send(3, 2, 2);
    Door.Drain();
    EXPECT_FALSE(Sleeping()) << "rang, not read yet: the wait watches the station's socket";
    Door.Forget();
    EXPECT_TRUE(Sleeping());
}

TEST_F(IpxDoorbellTest, AnInactiveOrEmptyWakeSleepsOnTheStationsSocket) {
    EXPECT_EQ(Door.WaitOn(-7), -7);
    Send(5, 0, 0); // nothing installed: nothing rings
    Door.Drain();
    Door.Install(WakeFor({{5}}));
    EXPECT_EQ(Door.WaitOn(-7), -7);
    Door.Active = true;
    EXPECT_TRUE(Sleeping());
    Door.Install(WakeFor({{6}})); // new patterns: the old rings are forgotten
    Send(5, 0, 0);
    Door.Drain();
    EXPECT_TRUE(Sleeping());
}
