// The port mapping's checks of what a router answers, and its bounds in time where no router
// answers. The asking itself goes out on the network, so those cases run only in a network
// namespace of the test's own (as root): nothing here may ask a real router for a mapping.
// The routers themselves (miniupnpd for UPnP IGD and NAT-PMP) are in tests/e2e/port_mapping.sh.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "machine/net/detail/port_mapping.h"
#include "machine/net/port_mapping.h"

using namespace machine;
using Phase = PortMappingState::Phase;
using Clock = std::chrono::steady_clock;

namespace {

TEST(RouterAnswers, AddressesAreFourDecimalNumbers) {
    struct Case {
        const char* Text;
        std::optional<std::uint32_t> Address;
    };
    const Case cases[] = {
        {"11.77.0.1", 0x0B4D0001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"192.168.77.2", 0xC0A84D02},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1..3.4", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1111.2.3.4", std::nullopt},
        {"01.2.3.4", std::nullopt}, // a leading zero reads as octal elsewhere
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4\n", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.2.3.-4", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},
        {"::1", std::nullopt},
        {"example.org", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::IPv4Numbers(c.Text), c.Address) << '"' << c.Text << '"';
    EXPECT_EQ(detail::IPv4Numbers(std::string_view("1.2.3.4\0", 8)), std::nullopt);
}

TEST(RouterAnswers, PublicAddressesAreTheInternets) {
    struct Case {
        const char* Text;
        bool Public;
    };
    const Case cases[] = {
        {"11.77.0.1", true},        {"8.8.8.8", true},          {"1.0.0.0", true},
        {"0.1.2.3", false},         {"9.255.255.255", true},    {"10.0.0.1", false},
        {"10.255.255.255", false},  {"11.0.0.0", true},         {"100.63.255.255", true},
        {"100.64.0.0", false},      {"100.127.255.255", false}, {"100.128.0.0", true},
        {"127.0.0.1", false},       {"169.254.1.1", false},     {"169.253.1.1", true},
        {"172.15.255.255", true},   {"172.16.0.0", false},      {"172.31.255.255", false},
        {"172.32.0.0", true},       {"192.0.0.9", false},       {"192.0.1.1", true},
        {"192.167.255.255", true},  {"192.168.0.1", false},     {"192.169.0.0", true},
        {"198.17.255.255", true},   {"198.18.0.1", false},      {"198.19.255.255", false},
        {"198.20.0.0", true},       {"223.255.255.255", true},  {"224.0.0.1", false},
        {"239.255.255.250", false}, {"240.0.0.1", false},       {"255.255.255.255", false},
    };
    for (const Case& c : cases) {
        const auto a = detail::IPv4Numbers(c.Text);
        ASSERT_TRUE(a) << c.Text;
        EXPECT_EQ(detail::PublicIPv4(*a), c.Public) << c.Text;
    }
}

TEST(RouterAnswers, PortsAreOneTo65535) {
    struct Case {
        const char* Text;
        std::optional<std::uint16_t> Port;
    };
    const Case cases[] = {
        {"1", 1},          {"34460", 34460},     {"65535", 65535},     {"0", std::nullopt},
        {"65536", std::nullopt}, {"99999", std::nullopt}, {"100000", std::nullopt}, {"", std::nullopt},
        {"-1", std::nullopt},    {"+1", std::nullopt},    {"080", std::nullopt},    {"12a", std::nullopt},
        {" 80", std::nullopt},   {"80 ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::PortNumber(c.Text), c.Port) << '"' << c.Text << '"';
}

TEST(PortMappings, RefuseNoPortAndStartIdle) {
    PortMapping m;
    EXPECT_EQ(m.Check().What, Phase::Idle);
    std::string error;
    EXPECT_FALSE(m.Begin(0, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(m.Check().What, Phase::Idle);
    m.Remove(); // nothing to remove
    EXPECT_EQ(m.Check().What, Phase::Idle);
    EXPECT_EQ(PortMappingUnavailable(), "");
    EXPECT_STREQ(PortMappingMethodName(PortMappingMethod::UpnpIgd), "UPnP IGD");
    EXPECT_STREQ(PortMappingMethodName(PortMappingMethod::NatPmp), "NAT-PMP");
}

// This process in a network namespace of its own with `setup` run in it (ip commands); false
// where that cannot be (not root, no namespaces, no ip).
bool OwnNetwork(const char* setup) {
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return false;
    return std::system(setup) == 0;
}

long long MillisSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Waits for the asking to end, looking as a game's frames would; at most `millis`.
PortMappingState Outcome(const PortMapping& m, int millis) {
    const auto until = Clock::now() + std::chrono::milliseconds(millis);
    PortMappingState s = m.Check();
    while (s.What == Phase::Asking && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s = m.Check();
    }
    return s;
}

// No route anywhere: both ways fail at once, each saying why.
TEST(PortMappings, FailAtOnceWithoutANetwork) {
    if (!OwnNetwork("ip link set lo up")) GTEST_SKIP() << "no network namespace of the test's own";
    PortMapping m;
    std::string error;
    const auto begun = Clock::now();
    ASSERT_TRUE(m.Begin(34460, error)) << error;
    const PortMappingState s = Outcome(m, 8000);
    const long long took = MillisSince(begun);
    ASSERT_EQ(s.What, Phase::Failed);
    EXPECT_NE(s.Reason.find("UPnP: "), std::string::npos) << s.Reason;
    EXPECT_NE(s.Reason.find("NAT-PMP: no default gateway"), std::string::npos) << s.Reason;
    EXPECT_TRUE(s.PublicAddress.empty());
    EXPECT_EQ(s.ExternalPort, 0);
    EXPECT_LT(took, 3000);
    // A failed asking may be asked again.
    ASSERT_TRUE(m.Begin(34460, error)) << error;
    EXPECT_EQ(Outcome(m, 8000).What, Phase::Failed);
}

// A gateway that swallows everything (a link whose far end has no address): the asking ends within its bounds, and it
// can be given up on at any time without waiting for them.
TEST(PortMappings, BoundedWhenTheGatewayIsSilent) {
    if (!OwnNetwork("ip link set lo up && ip link add drpm0 type veth peer name drpm1 && "
                    "ip link set drpm0 up && ip link set drpm1 up && "
                    "ip addr add 10.99.0.2/24 dev drpm0 && ip route add default via 10.99.0.1 && "
                    "ip neigh add 10.99.0.1 lladdr 02:00:00:00:00:01 dev drpm0"))
        GTEST_SKIP() << "no network namespace of the test's own with a link of its own";
    PortMappingTimes times;
    times.DiscoverMillis = 2000;
    times.NatPmpMillis = 1000;
    std::string error;
    {
        PortMapping m;
        const auto begun = Clock::now();
        ASSERT_TRUE(m.Begin(34460, error, times)) << error;
        EXPECT_FALSE(m.Begin(34460, error, times)) << "a second asking beside the first";
        const PortMappingState s = Outcome(m, BeginMillisMost + 2000);
        const long long took = MillisSince(begun);
        ASSERT_EQ(s.What, Phase::Failed);
        EXPECT_NE(s.Reason.find("UPnP: no router answered"), std::string::npos) << s.Reason;
        EXPECT_NE(s.Reason.find("NAT-PMP: the gateway did not answer in time"), std::string::npos) << s.Reason;
        EXPECT_GE(took, 2800);
        EXPECT_LT(took, 4500);
    }
    {
        // Removed while asking, and again by the destructor while asking.
        PortMapping m;
        ASSERT_TRUE(m.Begin(34460, error, times)) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(m.Check().What, Phase::Asking);
        const auto removing = Clock::now();
        m.Remove();
        EXPECT_LE(MillisSince(removing), RemoveMillisMost + 200);
        EXPECT_EQ(m.Check().What, Phase::Idle);
        auto ended = std::make_unique<PortMapping>();
        ASSERT_TRUE(ended->Begin(34460, error, times)) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto ending = Clock::now();
        ended.reset();
        EXPECT_LE(MillisSince(ending), RemoveMillisMost + 200);
    }
}

} // namespace
