// Two machines on one segment: a station in each of two network namespaces of the test's own
// making, joined by a veth pair. Each hears the other and itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "ipx_stations.h"

using namespace machine;

namespace {

struct Segment {
    std::string Names[2];
    bool Made = false;
    std::string Why;

    Segment() {
        const std::string tag = std::to_string(getpid() % 100000);
        Names[0] = "drlipx" + tag + "a";
        Names[1] = "drlipx" + tag + "b";
        if (geteuid() != 0) {
            Why = "network namespaces need root here";
            return;
        }
        if (!Run("ip netns add " + Names[0]) || !Run("ip netns add " + Names[1])) {
            Why = "this machine does not allow network namespaces";
            return;
        }
        Made = true;
        const std::string a = "vx" + tag + "a", b = "vx" + tag + "b";
        if (!Run("ip link add " + a + " netns " + Names[0] + " type veth peer name " + b + " netns " +
                 Names[1]) ||
            !Run("ip -n " + Names[0] + " addr add 10.243.30.1/24 dev " + a) ||
            !Run("ip -n " + Names[1] + " addr add 10.243.30.2/24 dev " + b) ||
            !Run("ip -n " + Names[0] + " link set " + a + " up") ||
            !Run("ip -n " + Names[1] + " link set " + b + " up") ||
            !Run("ip -n " + Names[0] + " link set lo up") || !Run("ip -n " + Names[1] + " link set lo up"))
            Why = "no veth pair between the namespaces";
    }
    ~Segment() {
        if (!Made) return;
        Run("ip netns del " + Names[0]);
        Run("ip netns del " + Names[1]);
    }
    static bool Run(const std::string& command) {
        return std::system((command + " 2>/dev/null").c_str()) == 0;
    }
};

} // namespace

TEST(IpxNamespaces, StationsOnTwoMachinesJoinedByAVethPairHearEachOther) {
    const Segment segment;
    if (!segment.Why.empty()) GTEST_SKIP() << "skipped: " << segment.Why;
    const std::string was = Options.Ipx;
    Options.Ipx = "lan";
    const auto lines = ipxtest::RunStations(2, [&](int index, const ipxtest::Cue& cue) {
        const std::string path = "/run/netns/" + segment.Names[index];
        const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return std::string("no namespace");
        std::uint16_t socket = 43030;
        if (!IpxInstalled() || IpxOpenSocket(socket) != 0) return std::string("no socket");
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        // The veth's carrier may come up a little after the link: say it until heard.
        std::string heard;
        for (int k = 0; k < 3; ++k) {
            ipxtest::MakePacket(socket, node, static_cast<std::uint8_t>(index + 1),
                                static_cast<std::uint8_t>(k), 0, p);
            IpxSendPacket(p);
            heard += ipxtest::Collect(2, 1.0);
        }
        return heard;
    });
    Options.Ipx = was;
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        std::set<std::string> words;
        std::multiset<std::string> all;
        std::istringstream in(line);
        for (std::string w; in >> w;) {
            words.insert(w);
            all.insert(w);
        }
        // Both stations, each at least once; nothing twice.
        EXPECT_TRUE(words.count("1.2.0") && words.count("2.2.0")) << line;
        EXPECT_EQ(words.size(), all.size()) << line;
    }
}

TEST(IpxNamespaces, AMachineWithOnlyTheLoopbackPlaysOverIt) {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: network namespaces need root here";
    const std::string name = "drlipxlo" + std::to_string(getpid() % 100000);
    if (!Segment::Run("ip netns add " + name))
        GTEST_SKIP() << "skipped: this machine does not allow network namespaces";
    const bool up = Segment::Run("ip -n " + name + " link set lo up");
    const std::string was = Options.Ipx;
    Options.Ipx = "lan";
    const auto lines = ipxtest::RunStations(2, [&](int index, const ipxtest::Cue& cue) {
        const std::string path = "/run/netns/" + name;
        const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return std::string("no namespace");
        std::uint16_t socket = 43031;
        if (!IpxInstalled() || IpxOpenSocket(socket) != 0) return std::string("no socket");
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        ipxtest::MakePacket(socket, node, static_cast<std::uint8_t>(index + 1), 0, 0, p);
        IpxSendPacket(p);
        return ipxtest::Collect(2, 5);
    });
    Options.Ipx = was;
    Segment::Run("ip netns del " + name);
    ASSERT_TRUE(up);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        std::multiset<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.insert(w);
        EXPECT_EQ(words, (std::multiset<std::string>{"1.0.0", "2.0.0"})) << line;
    }
}
