// The network ring on loopback, in one run: 2, 4 and 16 stations (one program each, as in a
// game) pass every member's two bytes round the ring as a battle frame does (each member
// speaks once a frame; nothing else of the frame is computed), against the raw loopback UDP
// hop measured here too. Printed per ring: frames per second, the frame time over
// (hops per frame x hop time), and the CPU time each station spends per frame, so a station
// that spins while it waits shows.
//   A frame of n members is n broadcasts of n hops and one free ring each: n (n + 1) hops.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ipx_hop.h"
#include "link/netdriver.h"
#include "link/netring.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/options.h"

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

// One station of a ring of n: opens the socket, says so, waits for the start, runs the frames.
[[noreturn]] void Station(int me, int n, int frames, std::uint16_t socket, int ready, int start, int out) {
    machine::Options.Headless = true;
    machine::Options.Realtime = true;
    machine::Options.Ipx = "lan:127.0.0.1";
    machine::Options.LinkTimeoutSec = 10;
    if (!machine::MachineStart()) _exit(2);
    machine::detail::ScriptEndsRun(false);
    machine::SetCloseHandler(nullptr);
    GameSocket = socket;
    StationResult r;
    char c = 1;
    if (NetLinkSetup() && write(ready, &c, 1) == 1 && read(start, &c, 1) == 1) {
        RingMembers members{};
        for (int s = 1; s <= n; ++s) members[s] = true;
        if (me == 1) SendNetMessage(17, 17, 17); // the ring is free
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = CpuNow();
        r.Ok = true;
        for (int f = 0; f < frames && r.Ok; ++f)
            for (int s = 1; s <= n && r.Ok; ++s) {
                std::uint8_t first = static_cast<std::uint8_t>(f), second = static_cast<std::uint8_t>(me);
                r.Ok = RingBroadcast(members, me, s, first, second) == RingEnd::Done && second == s;
            }
        r.CpuSeconds = CpuNow() - cpu0;
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.Frames = frames;
        // The last broadcast's free ring is still on its way to the others: stay a moment.
        usleep(200000);
    }
    if (write(out, &r, sizeof r) != sizeof r) _exit(3);
    _exit(0);
}

struct RingResult {
    double Fps = 0, FrameMicros = 0, CpuMicrosPerFrame = 0;
    bool Ok = false;
};

RingResult RunRing(int n, int frames, std::uint16_t socket) {
    int ready[2], out[2];
    if (pipe(ready) != 0 || pipe(out) != 0) return {};
    std::vector<int> starts;
    std::vector<pid_t> kids;
    for (int me = 1; me <= n; ++me) {
        int start[2];
        if (pipe(start) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) Station(me, n, frames, socket, ready[1], start[0], out[1]);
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

} // namespace

int main() {
    machine::detail::UseVirtualTime(false);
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
            got[k].push_back(RunRing(rings[k].N, rings[k].Frames, static_cast<std::uint16_t>(43070 + 10 * round + k)));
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
        std::printf("%-9d %10.0f %12.1f %14d %22.2f %18.1f\n", n, by([](const RingResult& r) { return r.Fps; }),
                    frame, hops, frame / (hops * h), by([](const RingResult& r) { return r.CpuMicrosPerFrame; }));
    }
    return 0;
}
