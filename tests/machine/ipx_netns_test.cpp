// Machines on one segment: stations in network namespaces of the test's own making, joined
// by veth pairs (one pair, or two: two paths between the same machines). Every station hears
// every other and itself, once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "ipx_stations.h"

using namespace machine;

namespace {

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Namespaces "machines" joined by `pairs` veth pairs between the first two; the rest only
// have their loopback.
struct Segment {
    std::vector<std::string> Names;
    std::string Why; // empty when it stands

    Segment(int machines, int pairs) {
        const std::string tag = std::to_string(getpid() % 100000);
        if (geteuid() != 0) {
            Why = "network namespaces need root here";
            return;
        }
        for (int m = 0; m < machines; ++m) {
            Names.push_back("drlipx" + tag + static_cast<char>('a' + m));
            if (!Run("ip netns add " + Names.back())) {
                Names.pop_back();
                Why = "this machine does not allow network namespaces";
                return;
            }
            if (!Run("ip -n " + Names.back() + " link set lo up")) Why = "no loopback in a namespace";
        }
        for (int k = 0; k < pairs && Why.empty(); ++k) {
            const std::string a = "vx" + tag + std::to_string(k) + "a",
                              b = "vx" + tag + std::to_string(k) + "b";
            const std::string net = "10.243." + std::to_string(30 + k) + ".";
            if (!Run("ip link add " + a + " netns " + Names[0] + " type veth peer name " + b + " netns " +
                     Names[1]) ||
                !Run("ip -n " + Names[0] + " addr add " + net + "1/24 dev " + a) ||
                !Run("ip -n " + Names[1] + " addr add " + net + "2/24 dev " + b) ||
                !Run("ip -n " + Names[0] + " link set " + a + " up") ||
                !Run("ip -n " + Names[1] + " link set " + b + " up"))
                Why = "no veth pair between the namespaces";
            // The stations choose links with a carrier: wait for it (a few seconds at most).
            for (int t = 0; t < 100 && Why.empty(); ++t) {
                if (Run("ip -n " + Names[0] + " link show " + a + " | grep -q LOWER_UP") &&
                    Run("ip -n " + Names[1] + " link show " + b + " | grep -q LOWER_UP"))
                    break;
                usleep(30000);
            }
        }
    }
    ~Segment() {
        for (const std::string& n : Names) Run("ip netns del " + n);
    }
    // In a station: from now on this process is on machine `m`.
    bool Enter(int m) const {
        const int ns =
            open(("/run/netns/" + Names[static_cast<std::size_t>(m)]).c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
        if (ns >= 0) close(ns);
        return ok;
    }
};

std::multiset<std::string> Words(const std::string& line) {
    std::multiset<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

// Station i on machine machineOf[i] sends `rounds` packets (i + 1, k, 0), k = 0, 1, ...,
// one round after another until it hears that round from everyone; its line is all it heard.
std::vector<std::string> Play(const Segment& segment, const std::vector<int>& machineOf, std::uint16_t socket,
                              int rounds) {
    const std::string was = Options.Ipx;
    Options.Ipx = "lan";
    const int count = static_cast<int>(machineOf.size());
    auto lines = ipxtest::RunStations(count, [&](int index, const ipxtest::Cue& cue) {
        if (!segment.Enter(machineOf[static_cast<std::size_t>(index)])) return std::string("no namespace");
        std::uint16_t s = socket;
        if (!IpxInstalled() || IpxOpenSocket(s) != 0) return std::string("no socket");
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        std::string heard;
        for (int k = 0; k < rounds; ++k) {
            ipxtest::MakePacket(s, node, static_cast<std::uint8_t>(index + 1), static_cast<std::uint8_t>(k),
                                0, p);
            IpxSendPacket(p);
            heard += ipxtest::Collect(count, 2.0);
        }
        return heard;
    });
    Options.Ipx = was;
    return lines;
}

} // namespace

TEST(IpxNamespaces, StationsOnTwoMachinesJoinedByAVethPairHearEachOther) {
    const Segment segment(2, 1);
    if (!segment.Why.empty()) GTEST_SKIP() << "skipped: " << segment.Why;
    const auto lines = Play(segment, {0, 1}, 43030, 3);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        const auto words = Words(line);
        // Both stations, at least from the last round on (a link may take a moment to carry);
        // nothing twice.
        EXPECT_TRUE(words.count("1.2.0") == 1 && words.count("2.2.0") == 1) << line;
        EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size()) << line;
    }
}

TEST(IpxNamespaces, TwoPathsBetweenMachinesStillDeliverOnce) {
    const Segment segment(2, 2);
    if (!segment.Why.empty()) GTEST_SKIP() << "skipped: " << segment.Why;
    // Two stations on the first machine, one on the second: each machine has two interfaces,
    // so every packet leaves by both and reaches the other machine twice.
    const auto lines = Play(segment, {0, 0, 1}, 43032, 2);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        const auto words = Words(line);
        for (const char* w : {"1.1.0", "2.1.0", "3.1.0"})
            EXPECT_EQ(words.count(w), 1u) << w << " in " << line;
        EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size()) << line;
    }
}

TEST(IpxNamespaces, AMachineWithOnlyTheLoopbackPlaysOverIt) {
    const Segment segment(1, 0);
    if (!segment.Why.empty()) GTEST_SKIP() << "skipped: " << segment.Why;
    const auto lines = Play(segment, {0, 0}, 43031, 1);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(Words(line), (std::multiset<std::string>{"1.0.0", "2.0.0"})) << line;
}
