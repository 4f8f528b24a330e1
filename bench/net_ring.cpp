// The network ring, in one run: 2, 4 and 16 stations (one program each, as in a game) pass
// every member's two bytes round the ring as a battle frame does (each member speaks once a
// frame; nothing else of the frame is computed), against the raw loopback UDP hop measured
// here too. Printed per ring: frames per second, the frame time over (hops per frame x hop
// time), and the CPU time each station spends per frame, so a station that spins while it
// waits shows.
//   A frame of n members is n broadcasts of n hops and one free ring each: n (n + 1) hops.
//
// With --netns (as root) every station is also a machine of its own: a network namespace per
// station, all joined by veth pairs to one bridge, the stations on `--ipx lan`; rings of 4
// and 16 there and on the loopback, taken in turn in one run. Without root or namespaces it
// says SKIP. With --loss, the same bridge drops 0, 1 and 5 % of the game's datagrams at random
// in every station's namespace, both ways (nftables), and the rings of 4 and 16 run at each.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipx_hop.h"
#include "link/net/netdriver.h"
#include "link/ring/netring.h"
#include "machine/detail/parts.h"
#include "machine/ipx/ipx.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"

namespace {

struct StationResult {
    double Seconds = 0;    // wall time of the frames
    double CpuSeconds = 0; // user + system time of the frames
    int Frames = 0;
    bool Ok = false;
};

double CpuNow() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// One station of a ring of n: opens the socket, says so, waits for the start, runs the frames.
// `spaces`: a namespace per station, or nullptr for all on this one's loopback.
[[noreturn]] void Station(int me, int n, int frames, std::uint16_t socket,
                          const std::vector<std::string>* spaces, int ready, int start, int out) {
    if (spaces) {
        const int ns =
            open(("/run/netns/" + (*spaces)[static_cast<std::size_t>(me - 1)]).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(4);
        close(ns);
    }
    machine::Options.Headless = true;
    machine::Options.Realtime = true;
    machine::Options.Ipx = spaces ? "lan" : "lan:127.0.0.1";
    machine::Options.LinkTimeoutSec = 10;
    if (!machine::MachineStart()) _exit(2);
    machine::detail::ScriptEndsRun(false);
    machine::SetCloseHandler(nullptr);
    GameSocket = socket;
    StationResult r;
    char c = 1;
    if (NetLinkSetup() && write(ready, &c, 1) == 1 && read(start, &c, 1) == 1) {
        // Every station hears every other before the ring starts: a station joins another's
        // numbers where it first hears them, and the ring's first packets must not be that.
        // (The ring's waits pass over token 0.)
        SendNetMessage(0, 0, 0);
        machine::Delay(300000);
        RingMembers members{};
        for (int s = 1; s <= n; ++s) members[s] = true;
        if (me == 1) SendNetMessage(17, 17, 17); // the ring is free
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = CpuNow();
        r.Ok = true;
        for (int f = 0; f < frames && r.Ok; ++f, r.Frames = f)
            for (int s = 1; s <= n && r.Ok; ++s) {
                std::uint8_t first = static_cast<std::uint8_t>(f), second = static_cast<std::uint8_t>(me);
                r.Ok = RingBroadcast(members, me, s, first, second) == LinkOutcome::Done && second == s;
            }
        if (!r.Ok) std::fprintf(stderr, "station %d of %d: the ring stopped in frame %d\n", me, n, r.Frames);
        r.CpuSeconds = CpuNow() - cpu0;
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.Frames = frames;
        // The last broadcast's free ring is still on its way to the others, and what they lost
        // of it is asked for: stay a moment, listening.
        machine::Delay(500000);
    }
    if (write(out, &r, sizeof r) != sizeof r) _exit(3);
    _exit(0);
}

struct RingResult {
    double Fps = 0, FrameMicros = 0, CpuMicrosPerFrame = 0;
    bool Ok = false;
};

RingResult RunRing(int n, int frames, std::uint16_t socket,
                   const std::vector<std::string>* spaces = nullptr) {
    int ready[2], out[2];
    if (pipe(ready) != 0 || pipe(out) != 0) return {};
    std::vector<int> starts;
    std::vector<pid_t> kids;
    for (int me = 1; me <= n; ++me) {
        int start[2];
        if (pipe(start) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) Station(me, n, frames, socket, spaces, ready[1], start[0], out[1]);
        close(start[0]);
        starts.push_back(start[1]);
        kids.push_back(pid);
    }
    char c;
    int up = 0;
    while (up < n && read(ready[0], &c, 1) == 1) ++up;
    for (int fd : starts) {
        if (write(fd, &c, 1) != 1) return {};
        close(fd);
    }
    RingResult r;
    r.Ok = up == n;
    std::vector<double> wall, cpu;
    for (int k = 0; k < n; ++k) {
        StationResult s;
        if (read(out[0], &s, sizeof s) != sizeof s || !s.Ok) r.Ok = false;
        wall.push_back(s.Seconds);
        cpu.push_back(s.CpuSeconds);
    }
    for (pid_t p : kids) waitpid(p, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    close(out[0]);
    close(out[1]);
    std::sort(cpu.begin(), cpu.end());
    const double slowest = *std::max_element(wall.begin(), wall.end());
    r.FrameMicros = slowest / frames * 1e6;
    r.Fps = frames / slowest;
    r.CpuMicrosPerFrame = cpu[cpu.size() / 2] / frames * 1e6; // the median station
    return r;
}

// The medians of the rounds that completed; Ok when one did.
RingResult Medians(const std::vector<RingResult>& rounds) {
    RingResult m;
    auto by = [&](auto field) {
        std::vector<double> v;
        for (const RingResult& r : rounds)
            if (r.Ok) v.push_back(field(r));
        return ipxbench::detail::Median(v);
    };
    m.FrameMicros = by([](const RingResult& r) { return r.FrameMicros; });
    m.Fps = by([](const RingResult& r) { return r.Fps; });
    m.CpuMicrosPerFrame = by([](const RingResult& r) { return r.CpuMicrosPerFrame; });
    m.Ok = m.FrameMicros >= 0;
    return m;
}

// Sixteen machines at most on one bridge: a namespace each, and one for the bridge. Made
// and taken down by the run, with names of its own.
struct Bridge {
    std::string Hub;
    std::vector<std::string> Stations;
    std::string Why; // empty when it stands

    explicit Bridge(int count) {
        const std::string tag = std::to_string(getpid() % 100000);
        Hub = "drnrh" + tag;
        if (geteuid() != 0) {
            Why = "network namespaces need root";
            return;
        }
        if (!Run("ip netns add " + Hub)) {
            Hub.clear();
            Why = "this machine does not allow network namespaces";
            return;
        }
        // Every station hears every group: no snooping that could filter before a join is seen.
        if (!Run("ip -n " + Hub + " link add br0 type bridge mcast_snooping 0") ||
            !Run("ip -n " + Hub + " link set br0 up")) {
            Why = "no bridge";
            return;
        }
        for (int k = 1; k <= count && Why.empty(); ++k) {
            const std::string name = "drnrs" + tag + "_" + std::to_string(k);
            if (!Run("ip netns add " + name)) {
                Why = "no namespace for a station";
                break;
            }
            Stations.push_back(name);
            const std::string port = "p" + std::to_string(k), end = "e" + std::to_string(k);
            if (!Run("ip -n " + Hub + " link add " + port + " type veth peer name " + end + " netns " +
                     name) ||
                !Run("ip -n " + Hub + " link set " + port + " master br0 up") ||
                !Run("ip -n " + name + " addr add 10.244.0." + std::to_string(k) + "/24 dev " + end) ||
                !Run("ip -n " + name + " link set " + end + " up") ||
                !Run("ip -n " + name + " link set lo up"))
                Why = "no veth pair to the bridge";
        }
        // The stations choose links with a carrier: wait for the last one's (a few seconds at most).
        for (int t = 0; t < 200 && Why.empty(); ++t) {
            bool all = true;
            for (int k = 1; k <= count && all; ++k)
                all = Run("ip -n " + Stations[static_cast<std::size_t>(k - 1)] + " link show e" +
                          std::to_string(k) + " | grep -q LOWER_UP");
            if (all) return;
            usleep(30000);
        }
        if (Why.empty()) Why = "the veth links have no carrier";
    }
    ~Bridge() {
        for (const std::string& n : Stations) Run("ip netns del " + n);
        if (!Hub.empty()) Run("ip netns del " + Hub);
    }
};

// Drops `percent` of the benchmark's datagrams going into and out of every station: nothing
// with 0. False when nftables is not there.
bool SetLoss(const Bridge& bridge, int percent) {
    for (const std::string& ns : bridge.Stations) {
        const std::string nft = "ip netns exec " + ns + " nft ";
        Run(nft + "delete table inet drloss");
        if (percent == 0) continue;
        const std::string rule =
            " udp dport 43170-43299 numgen random mod 100 < " + std::to_string(percent) + " drop";
        if (!Run(nft + "add table inet drloss") ||
            !Run(nft + "'add chain inet drloss in { type filter hook input priority 0; }'") ||
            !Run(nft + "'add chain inet drloss out { type filter hook output priority 0; }'") ||
            !Run(nft + "'add rule inet drloss in" + rule + "'") ||
            !Run(nft + "'add rule inet drloss out" + rule + "'"))
            return false;
    }
    return true;
}

int Loss() {
    const Bridge bridge(16);
    if (!bridge.Why.empty()) {
        std::printf("SKIP: %s\n", bridge.Why.c_str());
        return 0;
    }
    struct Ring {
        int N, Frames;
    };
    const Ring rings[] = {{4, 1000}, {16, 200}};
    const int losses[] = {0, 1, 5};
    constexpr int Rounds = 3;
    // [loss][ring], every round runs all six, so a busy moment weighs on all alike.
    std::vector<RingResult> got[3][2];
    for (int round = 0; round < Rounds; ++round)
        for (int l = 0; l < 3; ++l) {
            if (!SetLoss(bridge, losses[l])) {
                std::printf("SKIP: no nftables to drop datagrams with\n");
                return 0;
            }
            for (int k = 0; k < 2; ++k)
                got[l][k].push_back(RunRing(rings[k].N, rings[k].Frames,
                                            static_cast<std::uint16_t>(43200 + 10 * round + 2 * l + k),
                                            &bridge.Stations));
        }
    SetLoss(bridge, 0);
    std::printf("bridge, a namespace per station; medians of %d rounds\n", Rounds);
    std::printf("%-9s %-7s %10s %12s %18s %16s\n", "stations", "loss", "frames/s", "frame (us)",
                "CPU us/frame/st.", "fps / no loss's");
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 3; ++l) {
            const RingResult r = Medians(got[l][k]), clean = Medians(got[0][k]);
            std::printf("%-9d %5d %% ", rings[k].N, losses[l]);
            if (!r.Ok) {
                std::printf(" the ring did not complete\n");
                continue;
            }
            std::printf("%10.0f %12.1f %18.1f", r.Fps, r.FrameMicros, r.CpuMicrosPerFrame);
            if (clean.Ok) std::printf(" %16.2f", r.Fps / clean.Fps);
            std::printf("\n");
        }
    return 0;
}

int Namespaces() {
    const Bridge bridge(16);
    if (!bridge.Why.empty()) {
        std::printf("SKIP: %s\n", bridge.Why.c_str());
        return 0;
    }
    struct Ring {
        int N, Frames;
    };
    const Ring rings[] = {{4, 1000}, {16, 200}};
    constexpr int Rounds = 3;
    // [place][ring], place 0 the loopback of this namespace and 1 the bridge: every round runs
    // all four, so a busy moment weighs on all alike.
    std::vector<RingResult> got[2][2];
    for (int round = 0; round < Rounds; ++round)
        for (int where = 0; where < 2; ++where)
            for (int k = 0; k < 2; ++k)
                got[where][k].push_back(
                    RunRing(rings[k].N, rings[k].Frames,
                            static_cast<std::uint16_t>(43170 + 10 * round + 2 * where + k),
                            where ? &bridge.Stations : nullptr));
    std::printf("medians of %d rounds\n", Rounds);
    std::printf("%-9s %-9s %10s %12s %18s %20s\n", "path", "stations", "frames/s", "frame (us)",
                "CPU us/frame/st.", "frame / loopback's");
    for (int where = 0; where < 2; ++where)
        for (int k = 0; k < 2; ++k) {
            const RingResult r = Medians(got[where][k]), loopback = Medians(got[0][k]);
            std::printf("%-9s %-9d", where ? "bridge" : "loopback", rings[k].N);
            if (!r.Ok) {
                std::printf(" the ring did not complete\n");
                continue;
            }
            std::printf(" %10.0f %12.1f %18.1f", r.Fps, r.FrameMicros, r.CpuMicrosPerFrame);
            if (where && loopback.Ok) std::printf(" %20.2f", r.FrameMicros / loopback.FrameMicros);
            std::printf("\n");
        }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    machine::detail::UseVirtualTime(false);
    if (argc > 1 && std::strcmp(argv[1], "--netns") == 0) return Namespaces();
    if (argc > 1 && std::strcmp(argv[1], "--loss") == 0) return Loss();
    struct Ring {
        int N, Frames;
    };
    const Ring rings[] = {{2, 3000}, {4, 1500}, {16, 300}};
    constexpr int Rounds = 3;
    // Rounds taken in turn, the median of each counts: a busy moment of the shared machine
    // weighs on all rings alike.
    std::vector<double> hop;
    std::vector<std::vector<RingResult>> got(std::size(rings));
    for (int round = 0; round < Rounds; ++round) {
        hop.push_back(ipxbench::RawLoopbackHopMicros(1000, static_cast<std::uint16_t>(43060 + round)));
        for (std::size_t k = 0; k < std::size(rings); ++k)
            got[k].push_back(
                RunRing(rings[k].N, rings[k].Frames, static_cast<std::uint16_t>(43070 + 10 * round + k)));
    }
    const double h = ipxbench::detail::Median(hop);
    std::printf("raw loopback UDP hop (two programs' worth: receiver asleep in poll): %.1f us\n", h);
    std::printf("%-9s %10s %12s %14s %22s %18s\n", "stations", "frames/s", "frame (us)", "hops/frame",
                "frame / (hops x hop)", "CPU us/frame/station");
    for (std::size_t k = 0; k < std::size(rings); ++k) {
        auto by = [&](auto field) {
            std::vector<double> v;
            for (const RingResult& r : got[k])
                if (r.Ok) v.push_back(field(r));
            return ipxbench::detail::Median(v);
        };
        const int n = rings[k].N;
        const int hops = n * (n + 1);
        const double frame = by([](const RingResult& r) { return r.FrameMicros; });
        if (frame < 0) {
            std::printf("%-9d the ring did not complete\n", n);
            continue;
        }
        std::printf("%-9d %10.0f %12.1f %14d %22.2f %18.1f\n", n,
                    by([](const RingResult& r) { return r.Fps; }), frame, hops, frame / (hops * h),
                    by([](const RingResult& r) { return r.CpuMicrosPerFrame; }));
    }
    return 0;
}
