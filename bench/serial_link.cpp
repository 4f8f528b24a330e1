// Frames per second of a serial battle, drawn, on two machines joined by a null-modem line
// over loopback TCP, next to the same battle on one machine without a link, in one run.
// Two processes (this one and a child) play it, each a whole machine as in a real game.
// Goal: the link costs under 10 % of the unlinked rate and never limits a 60 Hz game.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/battle_support.h"
#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/setup/setup.h"
#include "link/serial/seriallink.h"
#include "link/serial/serialport.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/serial/detail/uart.h"
#include "machine/serial/ports.h"

namespace {

constexpr int Frames = 1500;
constexpr int Rounds = 5;

void Exchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    SerialFrameExchange(bits, key, otherBits, otherKey);
    if (SerialLinkLost()) BattleLink.Lost = true;
}

// The battle as set-up leaves it for a serial game between classes 1 and 2.
void SetUpSerialBattle(int local) {
    BattleState.GameKind = SerialCable;
    BattleState.LocalSlot = static_cast<std::uint8_t>(local);
    ObjectTable[1].Class = 1;
    ObjectTable[2].Class = 2;
    CommonStart();
    LayOutSerialGame();
    CommonEnd();
    ClearBattleHistory();
}

// Frames per second of `Frames` frames of the battle.
double Rate(bool linked, int local) {
    SetUpSerialBattle(local);
    BattleLink = BattleLinkPort{};
    if (linked) BattleLink.Exchange = Exchange;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < Frames && !BattleLink.Lost; ++f) RunBattleFrame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (BattleLink.Lost) {
        std::fprintf(stderr, "bench_serial_link: the link was lost\n");
        std::exit(1);
    }
    return Frames / s;
}

// Waits until the other machine is on the line (its DTR shows as our DSR).
void AwaitPeer() {
    for (int i = 0; i < 10000 && !(machine::PortIn(0x3F8 + 6) & 0x20); ++i)
        machine::WaitForComInput(machine::TimeMicros() + 1000);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const int port = 20000 + getpid() % 20000;
    const pid_t child = fork();
    const bool waiting = child != 0;

    machine::Options.Headless = true;
    machine::Options.LinkTimeoutSec = 10;
    if (!machine::MachineStart()) return 1;
    machine::detail::ScriptEndsRun(false);
    machine::SetCloseHandler(nullptr);
    fuzz::PrepareBattle();
    Settings.GameSpeed = 2;
    std::string error;
    auto line = machine::detail::MakeComLine(
        1, waiting ? "nullmodem port:" + std::to_string(port) : "nullmodem server:127.0.0.1 port:" + std::to_string(port),
        error);
    if (!line) {
        std::fprintf(stderr, "bench_serial_link: %s\n", error.c_str());
        return 1;
    }
    machine::detail::AttachComLine(1, std::move(line));
    SerialStartup();
    // DTR up, so the other side sees this one on the line.
    machine::PortOut(0x3F8 + 4, 1);
    AwaitPeer();
    // The waiting machine enters second, so the handshake cannot cross.
    if (waiting) usleep(300000);
    OpenSerialLink(1, 115200);
    bool master = false;
    if (SerialStartHandshake(master) != LinkOutcome::Done) {
        std::fprintf(stderr, "bench_serial_link: no game was set up\n");
        return 1;
    }
    const int who = master ? 1 : 2;
    std::uint8_t theirClass = 0;
    std::string theirName;
    if (ExchangePlayers(static_cast<std::uint8_t>(who), "Bench", theirClass, theirName) !=
        LinkOutcome::Done) {
        std::fprintf(stderr, "bench_serial_link: no game was set up\n");
        return 1;
    }
    std::vector<double> alone, linked;
    for (int r = 0; r < Rounds; ++r) {
        alone.push_back(Rate(false, who));
        linked.push_back(Rate(true, who));
    }
    if (!waiting) return 0;
    int status = 0;
    waitpid(child, &status, 0);
    const double a = Median(alone), l = Median(linked);
    std::printf("serial battle, drawn, %d frames x %d rounds (medians)\n", Frames, Rounds);
    std::printf("  unlinked:                        %9.0f frames per second\n", a);
    std::printf("  linked over loopback TCP:        %9.0f frames per second\n", l);
    std::printf("  linked / unlinked:               %9.3f (goal: at least 0.900)\n", l / a);
    std::printf("  linked / 60 Hz:                  %9.1f x (goal: above 1)\n", l / 60);
    const double cost = 1e6 / l - 1e6 / a;
    std::printf("  the link's cost per frame:       %9.1f us (%.2f %% of the 16.7 ms frame)\n", cost,
                cost / 16666.7 * 100);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
