// One hop of the IPX stand-in against the host's UDP floor, in one run: raw datagrams over
// each path the stand-in could take (one thread: send until readable; two threads: half a
// round trip with the receiver asleep in poll), then the stand-in's own send-to-receive.
// Between two programs or machines (for example two network namespaces):
//   bench_ipx_hop --echo SOCKET   answers for 10 s
//   bench_ipx_hop --ping SOCKET   measures the hop to the station that answers
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ipx_hop.h"
#include "machine/detail/parts.h"
#include "machine/options.h"

namespace {

constexpr int Samples = 3000;
constexpr int Rounds = 5;
constexpr int Each = Samples / Rounds;

void Show(const char* name, double sameThread, double acrossThreads) {
    auto cell = [](double us) {
        static char text[2][32];
        static int k = 0;
        k ^= 1;
        if (us < 0)
            std::snprintf(text[k], sizeof text[k], "%12s", "not here");
        else
            std::snprintf(text[k], sizeof text[k], "%9.1f us", us);
        return text[k];
    };
    std::printf("%-40s %s %s\n", name, cell(sameThread), cell(acrossThreads));
}

} // namespace

int main(int argc, char** argv) {
    machine::detail::UseVirtualTime(false);
    if (argc == 3 && (std::strcmp(argv[1], "--echo") == 0 || std::strcmp(argv[1], "--ping") == 0)) {
        const auto socket = static_cast<std::uint16_t>(std::stoi(argv[2]));
        if (argv[1][2] == 'e') {
            ipxbench::StandInEcho(socket, 10);
            return 0;
        }
        const double hop = ipxbench::StandInPingHopMicros(Samples, socket);
        if (hop < 0) {
            std::printf("no station answered on socket %u\n", socket);
            return 1;
        }
        std::printf("stand-in hop to the answering station (half a round trip, median of %d): %.1f us\n",
                    Samples, hop);
        return 0;
    }
    // The machine is shared with other work: every measurement runs in rounds taken in turn,
    // and the median of the rounds counts, so a busy moment weighs on all of them alike.
    using machine::UdpPath;
    struct Row {
        const char* Name;
        std::function<double()> One, Two;
        std::vector<double> OneRounds, TwoRounds;
    };
    auto raw = [](UdpPath path, bool threads, std::uint16_t port) {
        return [=] { return machine::MeasureUdpHopMicros(path, threads, Each, port); };
    };
    auto standIn = [](const char* option, std::uint16_t socket) {
        return [=] {
            machine::Options.Ipx = option;
            return ipxbench::StandInHopMicros(Each, socket);
        };
    };
    std::vector<Row> rows = {
        {"UDP 127.0.0.1 unicast",
         raw(UdpPath::LoopbackUnicast, false, 43060),
         raw(UdpPath::LoopbackUnicast, true, 43062),
         {},
         {}},
        {"UDP group, loopback",
         raw(UdpPath::GroupLoopback, false, 43060),
         raw(UdpPath::GroupLoopback, true, 43062),
         {},
         {}},
        {"UDP group, first interface",
         raw(UdpPath::GroupInterface, false, 43060),
         raw(UdpPath::GroupInterface, true, 43062),
         {},
         {}},
        {"UDP broadcast, first interface",
         raw(UdpPath::BroadcastInterface, false, 43060),
         raw(UdpPath::BroadcastInterface, true, 43062),
         {},
         {}},
        {"stand-in, --ipx lan:127.0.0.1", standIn("lan:127.0.0.1", 43064), nullptr, {}, {}},
        {"stand-in, --ipx lan", standIn("lan", 43066), nullptr, {}, {}},
    };
    for (int r = 0; r < Rounds; ++r)
        for (Row& row : rows) {
            row.OneRounds.push_back(row.One());
            if (row.Two) row.TwoRounds.push_back(row.Two());
        }
    std::printf("median one-way time of one datagram, %d rounds of %d samples each\n", Rounds, Each);
    std::printf("%-40s %12s %12s\n", "path", "one thread", "two threads");
    double one[6], two[6];
    for (std::size_t k = 0; k < rows.size(); ++k) {
        one[k] = ipxbench::detail::Median(rows[k].OneRounds);
        two[k] = ipxbench::detail::Median(rows[k].TwoRounds);
        Show(rows[k].Name, one[k], two[k]);
    }
    if (one[4] > 0 && one[1] > 0)
        std::printf("stand-in over its raw path, loopback: %.2f\n", one[4] / one[1]);
    if (one[5] > 0 && one[2] > 0)
        std::printf("stand-in over its raw path, first interface: %.2f\n", one[5] / one[2]);
    if (two[0] > 0) std::printf("raw loopback hop between programs (the ring's floor): %.1f us\n", two[0]);
    return 0;
}
