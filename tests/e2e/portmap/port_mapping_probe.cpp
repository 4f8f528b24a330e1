// The port mapping tests' host: holds UDP PORT open on every address, asks the router for a
// mapping of it and says how that went, then says what arrives on the port while it takes
// commands, one a line, on its input: "remove" (PortMapping::Remove), "stop" (the machine's
// stop) and "quit" (the mapping's destructor, then the end). The end of input is "quit".
//
//   port_mapping_probe PORT [LEASE_SECONDS]
//
// Its lines: "mapped METHOD ADDRESS:PORT to LOCAL:PORT after N ms", "failed after N ms: WHY",
// "got TEXT", "removed idle" / "stopped idle" (the state after it), "error: ...".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "machine/net/port_mapping.h"

using namespace machine;
using Phase = PortMappingState::Phase;

namespace {

long long MillisSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const long port = argc >= 2 && argc <= 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    const long lease = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 3600;
    if (port < 1 || port > 65535 || lease < 1 || lease > 86400) {
        std::fprintf(stderr, "usage: port_mapping_probe PORT [LEASE_SECONDS]\n");
        return 2;
    }
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        Say(std::string("error: cannot hold the port: ") + std::strerror(errno));
        return 1;
    }

    auto mapping = std::make_unique<PortMapping>();
    const auto begun = std::chrono::steady_clock::now();
    std::string error;
    PortMappingTimes times;
    times.LeaseSeconds = static_cast<std::uint32_t>(lease);
    if (!mapping->Begin(static_cast<std::uint16_t>(port), error, times)) {
        Say("error: " + error);
        return 1;
    }
    // The caller's side of the asking: a look now and then, as a game's frame would.
    PortMappingState s = mapping->Check();
    while (s.What == Phase::Asking) {
        usleep(10000);
        s = mapping->Check();
    }
    if (s.What == Phase::Done)
        Say(std::string("mapped ") + PortMappingMethodName(s.Method) + " " + s.PublicAddress + ":" +
            std::to_string(s.ExternalPort) + " to " + s.LocalAddress + ":" + std::to_string(s.LocalPort) +
            " after " + std::to_string(MillisSince(begun)) + " ms");
    else
        Say("failed after " + std::to_string(MillisSince(begun)) + " ms: " + s.Reason);

    const auto idle = [&] { return mapping->Check().What == Phase::Idle ? "idle" : "not idle"; };
    std::string input;
    for (;;) {
        pollfd p[2] = {{0, POLLIN, 0}, {sock, POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents & POLLIN) {
            char data[512];
            const ssize_t n = recv(sock, data, sizeof data - 1, 0);
            if (n > 0) {
                // Printable bytes only: the test sends words.
                std::string text;
                for (ssize_t i = 0; i < n; ++i)
                    if (data[i] >= ' ' && data[i] <= '~') text += data[i];
                Say("got " + text);
            }
        }
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char c = 0;
            const ssize_t n = read(0, &c, 1);
            if (n <= 0) break;
            if (c != '\n') {
                input += c;
                continue;
            }
            const auto t = std::chrono::steady_clock::now();
            if (input == "remove") {
                mapping->Remove();
                Say(std::string("removed ") + idle() + " after " + std::to_string(MillisSince(t)) + " ms");
            } else if (input == "stop") {
                MachineStop();
                Say(std::string("stopped ") + idle() + " after " + std::to_string(MillisSince(t)) + " ms");
            } else if (input == "quit") {
                break;
            } else {
                Say("error: no command " + input);
            }
            input.clear();
        }
    }
    const auto t = std::chrono::steady_clock::now();
    mapping.reset();
    Say("quit after " + std::to_string(MillisSince(t)) + " ms");
    close(sock);
    return 0;
}
