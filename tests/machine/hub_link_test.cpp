// The internet link: real UDP sockets on the loopback, links of one process (every wait serves
// them all, as the machine's intake does), a relay of the test's own to make a peer fall
// silent, and a sender of the test's own for datagrams that are not ENet's. Where it may (as
// root), the test program moves into a network namespace of its own first: the links take
// whatever ports the kernel has free, and so must not meet the fixed ports of the tests
// that run beside them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "../enet_datagrams.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/net/hub_link.h"
#include "machine/pc/clock.h"

using namespace machine;
using Kind = HubEvent::Kind;

namespace {

const char* Name(Kind k) {
    switch (k) {
    case Kind::Connected: return "Connected";
    case Kind::Message: return "Message";
    case Kind::Disconnected: return "Disconnected";
    case Kind::TimedOut: return "TimedOut";
    case Kind::Failed: return "Failed";
    }
    return "?";
}

std::uint64_t MillisSince(std::uint64_t realMicros) {
    return (RealTimeMicros() - realMicros) / 1000;
}

// This process in a network namespace with nothing but its own loopback, once.
void KeepToOwnNetwork() {
    static bool done = false;
    if (done || geteuid() != 0) return;
    done = true;
    if (unshare(CLONE_NEWNET) != 0) return;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &r) == 0) {
        r.ifr_flags |= IFF_UP;
        ioctl(fd, SIOCSIFFLAGS, &r);
    }
    if (fd >= 0) close(fd);
}

// In real time, as a running game's network waits are.
struct HubLinks : ::testing::Test {
    bool WasVirtual = false;
    void SetUp() override {
        KeepToOwnNetwork();
        WasVirtual = VirtualTime();
        detail::UseVirtualTime(false);
        ASSERT_EQ(HubLinkUnavailable(), "");
    }
    void TearDown() override { detail::UseVirtualTime(WasVirtual); }

    static std::optional<HubEvent> Next(HubLink& link, int millis) {
        HubEvent e;
        if (link.Wait(e, TimeMicros() + static_cast<std::uint64_t>(millis) * 1000)) return e;
        return std::nullopt;
    }
    // The next event on `link` must be of `kind` and come within `millis`.
    static HubEvent Expect(HubLink& link, Kind kind, int millis = 2000) {
        const std::optional<HubEvent> e = Next(link, millis);
        if (!e) {
            ADD_FAILURE() << "no event within " << millis << " ms, " << Name(kind) << " expected";
            return HubEvent{};
        }
        EXPECT_EQ(Name(e->What), std::string(Name(kind))) << e->Error;
        return *e;
    }
    static void Listen(HubLink& link, int peers = 4) {
        std::string error;
        ASSERT_TRUE(link.Listen(0, "127.0.0.1", peers, error)) << error;
        ASSERT_NE(link.Port(), 0);
    }
    // `client` connected to `server`: the slot the server gave it.
    static int Join(HubLink& server, HubLink& client, std::uint16_t port = 0,
                    std::uint32_t hello = 0x44524C56) {
        std::string error;
        EXPECT_TRUE(client.Connect("127.0.0.1", port ? port : server.Port(), hello, error)) << error;
        const HubEvent there = Expect(server, Kind::Connected);
        EXPECT_EQ(there.Hello, hello);
        const HubEvent here = Expect(client, Kind::Connected);
        EXPECT_EQ(here.Peer, 0);
        return there.Peer;
    }
    static std::vector<std::uint8_t> Bytes(std::size_t size, std::uint32_t seed) {
        std::vector<std::uint8_t> b(size);
        std::mt19937 draw(seed);
        for (auto& x : b) x = static_cast<std::uint8_t>(draw());
        return b;
    }
};

// A relay between a connecting link and a listening one, which forwards both ways while
// Forward holds and drops everything once it is cleared.
class Relay {
  public:
    std::atomic<bool> Forward{true};
    explicit Relay(std::uint16_t serverPort) {
        Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &n);
        Port = ntohs(a.sin_port);
        Server = a;
        Server.sin_port = htons(serverPort);
        Worker = std::thread([this] { Run(); });
    }
    ~Relay() {
        Stop = true;
        Worker.join();
        close(Fd);
    }
    std::uint16_t Port = 0;

  private:
    void Run() {
        sockaddr_in client{};
        std::uint8_t buffer[4096];
        while (!Stop) {
            pollfd p{Fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t n = sizeof from;
            const ssize_t got =
                recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got < 0 || !Forward) continue;
            const bool fromServer = from.sin_port == Server.sin_port;
            if (!fromServer) client = from;
            const sockaddr_in& to = fromServer ? client : Server;
            if (to.sin_port != 0)
                sendto(Fd, buffer, static_cast<std::size_t>(got), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to);
        }
    }
    int Fd = -1;
    sockaddr_in Server{};
    std::atomic<bool> Stop{false};
    std::thread Worker;
};

} // namespace

TEST_F(HubLinks, AConnectionCarriesBothChannelsBothWays) {
    HubLink server, client;
    Listen(server);
    const int slot = Join(server, client);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(server.Connected(slot));
    ASSERT_TRUE(client.Connected(0));

    struct Way {
        HubLink& From;
        int To;
        HubLink& At;
        int FromSlot;
    };
    const Way ways[] = {{client, 0, server, slot}, {server, slot, client, 0}};
    const std::size_t sizes[] = {1, 2, 100, 1199, 1400, HubMessageMost};
    for (const Way& w : ways) {
        // Reliable: every message, whole, in order.
        std::vector<std::vector<std::uint8_t>> sent;
        for (std::uint32_t k = 0; k < 60; ++k) {
            sent.push_back(Bytes(sizes[k % std::size(sizes)], k));
            ASSERT_TRUE(w.From.Send(w.To, HubChannel::Reliable, sent.back().data(), sent.back().size()));
        }
        for (const auto& m : sent) {
            const HubEvent e = Expect(w.At, Kind::Message);
            EXPECT_EQ(e.Peer, w.FromSlot);
            EXPECT_EQ(e.Channel, HubChannel::Reliable);
            EXPECT_EQ(e.Data, m);
        }
        // Unreliable and sequenced: what comes, comes in order (the loopback loses nothing).
        for (std::uint8_t k = 1; k <= 30; ++k) {
            const std::uint8_t m[3] = {k, 0xAB, k};
            ASSERT_TRUE(w.From.Send(w.To, HubChannel::Unreliable, m, sizeof m));
        }
        int last = 0;
        for (int k = 0; k < 30; ++k) {
            const std::optional<HubEvent> e = Next(w.At, 1000);
            ASSERT_TRUE(e && e->What == Kind::Message);
            EXPECT_EQ(e->Channel, HubChannel::Unreliable);
            ASSERT_EQ(e->Data.size(), 3u);
            EXPECT_GT(e->Data[0], last);
            last = e->Data[0];
        }
        EXPECT_EQ(last, 30);
    }
    std::uint32_t rtt = 0, variation = 0;
    ASSERT_TRUE(client.RoundTrip(0, rtt, variation));
    EXPECT_LT(rtt, 500u);
    EXPECT_FALSE(client.RoundTrip(1, rtt, variation));
    EXPECT_FALSE(server.RoundTrip(slot + 1, rtt, variation));

    // What cannot be sent is refused, and nothing goes.
    const std::vector<std::uint8_t> big(HubMessageMost + 1, 7);
    EXPECT_FALSE(client.Send(0, HubChannel::Reliable, big.data(), big.size()));
    EXPECT_FALSE(client.Send(0, HubChannel::Reliable, big.data(), 0));
    EXPECT_FALSE(client.Send(0, static_cast<HubChannel>(2), big.data(), 1));
    EXPECT_FALSE(server.Send(slot + 1, HubChannel::Reliable, big.data(), 1));
    EXPECT_FALSE(server.Send(-1, HubChannel::Reliable, big.data(), 1));
    EXPECT_FALSE(Next(server, 200));
    EXPECT_EQ(server.Refused(), 0u);
}

TEST_F(HubLinks, PeersAreToldApartAndEachReachesItsOwn) {
    // Two listeners on one machine, and two connections to the first.
    HubLink a, b, a1, a2, b1;
    Listen(a);
    Listen(b);
    ASSERT_NE(a.Port(), b.Port());
    const int s1 = Join(a, a1), s2 = Join(a, a2), sb = Join(b, b1);
    ASSERT_NE(s1, s2);
    const std::uint8_t one[] = {1}, two[] = {2}, three[] = {3};
    ASSERT_TRUE(a2.Send(0, HubChannel::Reliable, two, 1));
    ASSERT_TRUE(a1.Send(0, HubChannel::Unreliable, one, 1));
    ASSERT_TRUE(b1.Send(0, HubChannel::Reliable, three, 1));
    std::vector<std::pair<int, int>> atA; // (slot, byte)
    for (int k = 0; k < 2; ++k) {
        const HubEvent e = Expect(a, Kind::Message);
        atA.emplace_back(e.Peer, e.Data.empty() ? -1 : e.Data[0]);
    }
    std::sort(atA.begin(), atA.end());
    std::vector<std::pair<int, int>> want{{s1, 1}, {s2, 2}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(atA, want);
    const HubEvent atB = Expect(b, Kind::Message);
    EXPECT_EQ(atB.Peer, sb);
    EXPECT_EQ(atB.Data, std::vector<std::uint8_t>{3});
    EXPECT_FALSE(Next(a, 150)) << "a message of the other listener's came to this one";

    // To all of one listener's peers, and to no one else.
    ASSERT_TRUE(a.SendAll(HubChannel::Reliable, three, 1));
    EXPECT_EQ(Expect(a1, Kind::Message).Data, std::vector<std::uint8_t>{3});
    EXPECT_EQ(Expect(a2, Kind::Message).Data, std::vector<std::uint8_t>{3});
    EXPECT_FALSE(Next(b1, 150));

    // A port held is not shared.
    HubLink c;
    std::string error;
    EXPECT_FALSE(c.Listen(a.Port(), "127.0.0.1", 2, error));
    EXPECT_NE(error.find("UDP port " + std::to_string(a.Port())), std::string::npos) << error;
    EXPECT_FALSE(c.Listen(a.Port(), "", 2, error)) << "a listener on every interface took a held port";
}

TEST_F(HubLinks, WhatCannotBeOpenedSaysWhy) {
    struct Case {
        const char* Bind;
        int Peers;
        const char* Says;
    };
    const Case cases[] = {
        {"127.0.0.1", 0, "1 to 64 peers"},
        {"127.0.0.1", HubPeersMost + 1, "1 to 64 peers"},
        {"127.0.0", 2, "not an IPv4 address"},
        {"::1", 2, "not an IPv4 address"},
        {"localhost", 2, "not an IPv4 address"},
        {"192.0.2.1", 2, "cannot listen on UDP port"}, // not this machine's
    };
    for (const Case& c : cases) {
        HubLink link;
        std::string error;
        EXPECT_FALSE(link.Listen(0, c.Bind, c.Peers, error)) << c.Bind;
        EXPECT_NE(error.find(c.Says), std::string::npos) << c.Bind << ": " << error;
        EXPECT_FALSE(link.IsOpen());
    }
    HubLink link;
    std::string error;
    EXPECT_FALSE(link.Connect("", 5000, 0, error));
    EXPECT_FALSE(link.Connect("127.0.0.1", 0, 0, error));
    EXPECT_FALSE(link.IsOpen());
    ASSERT_TRUE(link.Listen(0, "", 1, error)) << error;
    EXPECT_FALSE(link.Connect("127.0.0.1", 5000, 0, error));
    EXPECT_NE(error.find("open already"), std::string::npos) << error;
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(link.Listen(0, "", 1, error)) << "a closed link opens again: " << error;
}

TEST_F(HubLinks, AConnectionToNothingFailsWithinTheTimeOut) {
    // A port where nobody listens, an address nobody has, a name nobody knows, and a listener
    // whose one place is taken.
    HubLink full, taker;
    Listen(full, 1);
    Join(full, taker);
    struct Case {
        std::string Host;
        std::uint16_t Port;
        const char* Says;
    };
    HubLink probe;
    Listen(probe);
    const std::uint16_t nobody = probe.Port();
    probe.Close();
    const Case cases[] = {
        {"127.0.0.1", nobody, "no answer within 800 ms"},
        {"192.0.2.1", 34460, "no answer within 800 ms"},
        {"no-such-station.invalid", 34460, "cannot find no-such-station.invalid:34460"},
        {"127.0.0.1", full.Port(), "no answer within 800 ms"},
    };
    for (const Case& c : cases) {
        HubLink link;
        link.SetTimeouts({800, 100});
        std::string error;
        const std::uint64_t t0 = RealTimeMicros();
        ASSERT_TRUE(link.Connect(c.Host, c.Port, 1, error)) << error;
        const HubEvent e = Expect(link, Kind::Failed, 5000);
        const std::uint64_t took = MillisSince(t0);
        EXPECT_NE(e.Error.find(c.Says), std::string::npos) << c.Host << ": " << e.Error;
        EXPECT_NE(e.Error.find(c.Host + ":" + std::to_string(c.Port)), std::string::npos) << e.Error;
        // The time-out holds to the span set (a name the resolver knows is not found at once).
        EXPECT_LT(took, 1200u) << c.Host;
        if (c.Host.find(".invalid") == std::string::npos) {
            EXPECT_GE(took, 750u) << c.Host;
        }
        EXPECT_FALSE(link.IsOpen()) << "a failed link stays open";
        std::printf("[ connect ] %s:%u failed after %llu ms: %s\n", c.Host.c_str(), c.Port,
                    static_cast<unsigned long long>(took), e.Error.c_str());
    }
    EXPECT_FALSE(Next(full, 100)) << "the full listener reported the refused caller";
}

TEST_F(HubLinks, AClosingSideIsReportedWithItsReasonEitherWay) {
    for (const bool serverCloses : {false, true}) {
        HubLink server, client;
        Listen(server);
        const int slot = Join(server, client);
        const std::uint64_t t0 = RealTimeMicros();
        if (serverCloses) {
            server.Disconnect(slot, 7);
            const HubEvent e = Expect(client, Kind::Disconnected, 1000);
            EXPECT_EQ(e.Reason, 7u);
            EXPECT_EQ(Expect(server, Kind::Disconnected, 1000).Peer, slot);
        } else {
            client.Close(0xFFFFFFFE);
            const HubEvent e = Expect(server, Kind::Disconnected, 1000);
            EXPECT_EQ(e.Peer, slot);
            EXPECT_EQ(e.Reason, 0xFFFFFFFEu);
            EXPECT_FALSE(client.IsOpen());
        }
        EXPECT_LT(MillisSince(t0), 500u);
        EXPECT_FALSE(server.Connected(slot));
        const std::uint8_t m[] = {1};
        EXPECT_FALSE(server.Send(slot, HubChannel::Reliable, m, 1));
    }
}

TEST_F(HubLinks, APeerThatFallsSilentTimesOutOnBothSides) {
    HubLink server, client;
    Listen(server);
    server.SetTimeouts({1000, 100});
    client.SetTimeouts({1000, 100});
    Relay relay(server.Port());
    const int slot = Join(server, client, relay.Port);
    const std::uint8_t m[] = {9, 9};
    ASSERT_TRUE(client.Send(0, HubChannel::Reliable, m, 2));
    EXPECT_EQ(Expect(server, Kind::Message).Peer, slot);
    relay.Forward = false;
    const std::uint64_t t0 = RealTimeMicros();
    const HubEvent there = Expect(server, Kind::TimedOut, 4000);
    EXPECT_EQ(there.Peer, slot);
    const std::uint64_t serverMs = MillisSince(t0);
    Expect(client, Kind::TimedOut, 4000);
    const std::uint64_t clientMs = MillisSince(t0);
    for (const std::uint64_t ms : {serverMs, clientMs}) {
        EXPECT_GE(ms, 900u);
        EXPECT_LT(ms, 1400u);
    }
    std::printf("[ timeout ] set 1000 ms: the listener saw it after %llu ms, the caller after %llu ms\n",
                static_cast<unsigned long long>(serverMs), static_cast<unsigned long long>(clientMs));
    EXPECT_FALSE(server.Connected(slot));
    EXPECT_FALSE(client.Connected(0));
}

TEST_F(HubLinks, JunkAtThePortNeitherBreaksNorHoldsUpAConnection) {
    HubLink server, client;
    Listen(server);
    const int slot = Join(server, client);
    const int junk = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(junk, 0);
    int size = 1 << 20;
    setsockopt(junk, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(server.Port());
    std::mt19937 draw(21);
    auto burst = [&] {
        // Empty, tiny, ENet-sized and oversize datagrams, and ones that begin like ENet's
        // (a peer number this side gave, a connect command) with the rest made up.
        const std::size_t sizes[] = {0, 1, 2, 3, 4, 8, 12, 40, 1400, 4095, 4096, 4097, 9000, 65000};
        for (int round = 0; round < 20; ++round)
            for (const std::size_t n : sizes) {
                std::vector<std::uint8_t> d(n);
                for (auto& x : d) x = static_cast<std::uint8_t>(draw());
                if (n >= 12 && round % 2 == 0) {
                    d[0] = static_cast<std::uint8_t>(slot >> 8);
                    d[1] = static_cast<std::uint8_t>(slot);
                    d[4] = round % 4 == 0 ? 0x82 : 0x86; // connect / send reliable
                }
                sendto(junk, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
    };
    // Round trips through the flood: each answered, none lost, none late (timed from when
    // the junk waits in the port's buffer; a message the full buffer dropped is sent again).
    std::vector<std::uint64_t> trips;
    for (std::uint8_t k = 0; k < 50; ++k) {
        burst();
        const std::uint64_t t0 = RealTimeMicros();
        const std::uint8_t m[] = {k};
        ASSERT_TRUE(client.Send(0, HubChannel::Reliable, m, 1));
        const HubEvent e = Expect(server, Kind::Message, 1000);
        ASSERT_EQ(e.Data, std::vector<std::uint8_t>{k});
        ASSERT_TRUE(server.Send(slot, HubChannel::Reliable, m, 1));
        ASSERT_EQ(Expect(client, Kind::Message, 1000).Data, std::vector<std::uint8_t>{k});
        trips.push_back(RealTimeMicros() - t0);
    }
    close(junk);
    std::sort(trips.begin(), trips.end());
    std::printf("[ junk ] 50 round trips, each behind 280 junk datagrams: median %.2f ms, longest %.2f ms\n",
                static_cast<double>(trips[trips.size() / 2]) / 1000,
                static_cast<double>(trips.back()) / 1000);
    EXPECT_LT(trips.back(), 500000u);
    EXPECT_TRUE(server.Connected(slot));
    EXPECT_FALSE(Next(server, 200)) << "junk came through as an event";
}

TEST_F(HubLinks, WaitingEndsAtTheDeadlineWithoutSpinningAndKeepsTheWindowsTime) {
    HubLink link;
    Listen(link);
    HubEvent e;
    const std::clock_t cpu0 = std::clock();
    const std::uint64_t t0 = TimeMicros();
    EXPECT_FALSE(link.Wait(e, t0 + 300000));
    const std::uint64_t waited = TimeMicros() - t0;
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_GE(waited, 300000u);
    EXPECT_LT(waited, 3000000u);
    EXPECT_LT(cpuMs, 60.0) << "the wait burned the processor";

    // In virtual time the wait is real and the clock moves on by what was waited.
    detail::UseVirtualTime(true);
    const std::uint64_t v0 = TimeMicros(), r0 = RealTimeMicros();
    EXPECT_FALSE(link.Wait(e, v0 + 200000));
    EXPECT_GE(TimeMicros(), v0 + 200000);
    EXPECT_LT(TimeMicros(), v0 + 400000);
    EXPECT_GE(RealTimeMicros() - r0, 150000u);
    // Nothing open, nothing can come: the clock moves to the deadline at once.
    link.Close();
    const std::uint64_t v1 = TimeMicros(), r1 = RealTimeMicros();
    EXPECT_FALSE(link.Wait(e, v1 + 5000000));
    EXPECT_GE(TimeMicros(), v1 + 5000000);
    EXPECT_LT(RealTimeMicros() - r1, 1000000u);
}

namespace {
bool CloseSeen = false;
}

TEST_F(HubLinks, AWaitTakesInWhatTheWindowSends) {
    HubLink link;
    Listen(link);
    CloseSeen = false;
    SetCloseHandler([] { CloseSeen = true; });
    RequestClose();
    HubEvent e;
    link.Wait(e, TimeMicros() + 50000);
    SetCloseHandler(nullptr);
    EXPECT_TRUE(CloseSeen);
}

TEST_F(HubLinks, TheMachinesIntakeKeepsALinkAliveAndItsStopSaysGoodbye) {
    HubLink server;
    Listen(server);
    server.SetTimeouts({600, 100});
    const std::uint16_t port = server.Port();
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(toParent[0]);
        server.Close(); // the parent's: its datagrams are not the child's to take
        HubLink client;
        client.SetTimeouts({600, 100});
        std::string error;
        if (!client.Connect("127.0.0.1", port, 5, error)) _exit(2);
        HubEvent e;
        if (!client.Wait(e, TimeMicros() + 2000000) || e.What != Kind::Connected) _exit(3);
        // Busy elsewhere for twice the time-out: only the intake answers the pings.
        const std::uint64_t until = RealTimeMicros() + 1200000;
        while (RealTimeMicros() < until) {
            TakeInAll();
            usleep(20000);
        }
        if (!client.Connected(0)) _exit(4);
        MachineStop();
        const char done = client.IsOpen() ? 'o' : 'c';
        if (write(toParent[1], &done, 1) != 1) _exit(5);
        _exit(0);
    }
    close(toParent[1]);
    const HubEvent joined = Expect(server, Kind::Connected);
    EXPECT_EQ(joined.Hello, 5u);
    // The parent waits on its own link: the child's silence would show as a time-out here.
    const HubEvent gone = Expect(server, Kind::Disconnected, 4000);
    EXPECT_EQ(gone.Reason, 0u);
    EXPECT_EQ(gone.Peer, joined.Peer);
    char done = 0;
    EXPECT_EQ(read(toParent[0], &done, 1), 1);
    close(toParent[0]);
    EXPECT_EQ(done, 'c') << "machine stop left the link open";
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(HubLinks, ALinkOfItsOwnThreadIsServedThereAloneAndWaitsInRealTime) {
    HubLink server(HubLinkThread::Own), client;
    Listen(server);
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 7, error)) << error;
    // Nobody serves the thread's link yet: the game's waits (the machine's intake) leave it be.
    EXPECT_FALSE(Next(client, 300)) << "the game's thread served a link it does not own";
    std::atomic<bool> stop{false};
    std::atomic<int> echoed{0};
    std::thread owner([&] {
        while (!stop) {
            HubEvent e;
            if (!server.WaitReal(e, 20)) continue;
            if (e.What == Kind::Message) {
                ++echoed; // before the echo, which the test may see at once
                server.Send(e.Peer, e.Channel, e.Data.data(), e.Data.size());
            }
        }
        server.Close(3);
    });
    Expect(client, Kind::Connected);
    for (std::uint8_t k = 0; k < 20; ++k) {
        const std::uint8_t m[] = {k, 1};
        ASSERT_TRUE(client.Send(0, k % 2 ? HubChannel::Unreliable : HubChannel::Reliable, m, 2));
        EXPECT_EQ(Expect(client, Kind::Message).Data, (std::vector<std::uint8_t>{k, 1}));
    }
    EXPECT_EQ(echoed.load(), 20);
    stop = true;
    owner.join();
    EXPECT_EQ(Expect(client, Kind::Disconnected).Reason, 3u);
}

TEST_F(HubLinks, AThreadsWaitLeavesTheVirtualClockAndEndsInRealTime) {
    HubLink link(HubLinkThread::Own);
    Listen(link);
    detail::UseVirtualTime(true);
    const std::uint64_t virtualBefore = TimeMicros();
    const std::uint64_t realBefore = RealTimeMicros();
    const std::clock_t cpu0 = std::clock();
    HubEvent e;
    EXPECT_FALSE(link.WaitReal(e, 150));
    const std::uint64_t waited = RealTimeMicros() - realBefore;
    const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_EQ(TimeMicros(), virtualBefore);
    EXPECT_GE(waited, 150000u);
    EXPECT_LT(waited, 400000u);
    EXPECT_LT(cpu, 0.1) << "the wait spun";
    detail::UseVirtualTime(false);
}

TEST_F(HubLinks, OneAddressGetsOnlyItsShareOfTheSlotsAndADroppedOneFreesItsSlot) {
    HubLink server;
    Listen(server, 30);
    // From Listen on: the default share, which still seats a full game behind one address.
    std::vector<std::unique_ptr<HubLink>> clients;
    std::vector<int> slots;
    HubTimeouts quick{600, 100};
    for (int k = 0; k < HubPeersPerAddress; ++k) {
        clients.push_back(std::make_unique<HubLink>());
        clients.back()->SetTimeouts(quick);
        slots.push_back(Join(server, *clients.back()));
    }
    HubLink extra;
    extra.SetTimeouts(quick);
    std::string error;
    ASSERT_TRUE(extra.Connect("127.0.0.1", server.Port(), 1, error)) << error;
    EXPECT_EQ(Expect(extra, Kind::Failed, 2000).What, Kind::Failed);
    EXPECT_FALSE(Next(server, 100)) << "a connection past the share was taken";

    // A dropped connection's slot is free at once, and its far side hears why.
    server.Drop(slots[0], 8);
    EXPECT_FALSE(server.Connected(slots[0]));
    EXPECT_EQ(Expect(*clients[0], Kind::Disconnected).Reason, 8u);
    EXPECT_EQ(Join(server, extra), slots[0]);
    EXPECT_FALSE(Next(server, 100)) << "the dropped connection left an event behind";

    // A smaller share holds from then on.
    server.SetPeersPerAddress(HubPeersPerAddress - 1);
    HubLink more;
    more.SetTimeouts(quick);
    ASSERT_TRUE(more.Connect("127.0.0.1", server.Port(), 1, error)) << error;
    EXPECT_EQ(Expect(more, Kind::Failed, 2000).What, Kind::Failed);
}

TEST_F(HubLinks, HalfMadeConnectionsFromManyAddressesLeaveRoomForARealOne) {
    HubLink server;
    Listen(server, HubPeersMost);
    // Strangers on four addresses ask for more connections than the table holds and never
    // acknowledge ENet's answer; each address stays within its share.
    int answered = 0;
    std::vector<int> fds;
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < HubPeersPerAddress; ++k) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 2 + static_cast<std::uint32_t>(a));
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(server.Port());
            const std::vector<std::uint8_t> d = EnetConnectDatagram(0, static_cast<std::uint32_t>(1000 + a * 100 + k), 0x44524C56);
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            fds.push_back(fd);
            if (k % 8 == 7) {
                EXPECT_FALSE(Next(server, 5)) << "a half-made connection came through as an event";
            }
        }
    EXPECT_FALSE(Next(server, 100));
    for (const int fd : fds) {
        std::uint8_t b[64];
        if (recv(fd, b, sizeof b, MSG_DONTWAIT) > 0) ++answered;
        close(fd);
    }
    // ENet took them for real: it answered more than the table has places.
    EXPECT_GT(answered, HubPeersMost / 2);
    // Once the strangers' connections have waited a second, a real station is let in at
    // once, well before they would time out.
    EXPECT_FALSE(Next(server, 1100));
    HubLink client;
    Join(server, client);
    EXPECT_TRUE(client.Connected(0));
}
