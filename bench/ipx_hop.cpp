// One hop of the IPX stand-in against the host's UDP floor, in one run: raw datagrams over
// each path the stand-in could take (one thread: send until readable; two threads: half a
// round trip with the receiver asleep in poll), then the stand-in's own send-to-receive.
#include <cstdio>

#include "ipx_hop.h"
#include "machine/detail.h"
#include "machine/options.h"

namespace {

constexpr int Samples = 3000;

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

int main() {
    machine::detail::UseVirtualTime(false);
    using machine::UdpPath;
    struct Path {
        const char* Name;
        UdpPath Path;
    };
    std::printf("median one-way time of one datagram, %d samples each\n", Samples);
    std::printf("%-40s %12s %12s\n", "path", "one thread", "two threads");
    double floorLoop = 0, floorGroupLoop = 0, floorGroupLan = 0;
    for (const Path p : {Path{"UDP 127.0.0.1 unicast", UdpPath::LoopbackUnicast},
                         Path{"UDP group, loopback", UdpPath::GroupLoopback},
                         Path{"UDP group, first interface", UdpPath::GroupInterface},
                         Path{"UDP broadcast, first interface", UdpPath::BroadcastInterface}}) {
        const double one = machine::MeasureUdpHopMicros(p.Path, false, Samples, 43060);
        const double two = machine::MeasureUdpHopMicros(p.Path, true, Samples, 43062);
        Show(p.Name, one, two);
        if (p.Path == UdpPath::LoopbackUnicast) floorLoop = two;
        if (p.Path == UdpPath::GroupLoopback) floorGroupLoop = one;
        if (p.Path == UdpPath::GroupInterface) floorGroupLan = one;
    }
    machine::Options.Ipx = "lan:127.0.0.1";
    const double standLoop = ipxbench::StandInHopMicros(Samples, 43064);
    machine::Options.Ipx = "lan";
    const double standLan = ipxbench::StandInHopMicros(Samples, 43066);
    Show("stand-in, --ipx lan:127.0.0.1", standLoop, -1);
    Show("stand-in, --ipx lan", standLan, -1);
    if (standLoop > 0 && floorGroupLoop > 0)
        std::printf("stand-in over its raw path, loopback: %.2f\n", standLoop / floorGroupLoop);
    if (standLan > 0 && floorGroupLan > 0)
        std::printf("stand-in over its raw path, first interface: %.2f\n", standLan / floorGroupLan);
    if (floorLoop > 0)
        std::printf("raw loopback hop between programs (the ring's floor): %.1f us\n", floorLoop);
    return 0;
}
