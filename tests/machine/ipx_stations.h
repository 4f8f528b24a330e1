// Several IPX stations for the tests. The stand-in is one global station per process, so
// each station is a forked child: it becomes a new instance, opens its socket, says it is
// ready, waits until every station is, plays its part and hands back one line of text.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/ipx/detail/ipx.h"
#include "machine/ipx/ipx.h"
#include "machine/options.h"
#include "machine/pc/clock.h"

namespace ipxtest {

// A packet as the game fills it: broadcast to `socket`, from `node`, carrying (t, a, b).
inline void MakePacket(std::uint16_t socket, const std::uint8_t node[6], std::uint8_t t, std::uint8_t a,
                       std::uint8_t b, std::uint8_t out[33]) {
    std::memset(out, 0, 33);
    out[0] = out[1] = 0xFF; // no checksum
    for (int k = 10; k < 16; ++k) out[k] = 0xFF;
    out[16] = out[28] = static_cast<std::uint8_t>(socket >> 8);
    out[17] = out[29] = static_cast<std::uint8_t>(socket);
    std::memcpy(out + 22, node, 6);
    out[30] = t;
    out[31] = a;
    out[32] = b;
}

inline void OwnNode(std::uint8_t node[6]) {
    std::uint8_t address[10];
    machine::IpxGetAddress(address);
    std::memcpy(node, address + 4, 6);
}

// Inside a station: tells the parent it is ready and waits for the start.
struct Cue {
    int Up = -1;
    int Down = -1;
    void Ready() const {
        const char c = 'R';
        if (write(Up, &c, 1) != 1) _exit(9);
    }
    void WaitGo() const {
        char c = 0;
        if (read(Down, &c, 1) != 1) _exit(9);
    }
};

// Takes packets until `want` have come or `seconds` of real time have passed, then listens
// a little longer for anything doubled; each packet's three data bytes as "t.a.b ".
inline std::string Collect(int want, double seconds) {
    std::string seen;
    int got = 0;
    const std::uint64_t end = machine::RealTimeMicros() + static_cast<std::uint64_t>(seconds * 1e6);
    std::uint64_t quiet = 0;
    while (machine::RealTimeMicros() < end) {
        if (got >= want && quiet == 0) quiet = machine::RealTimeMicros() + 200000;
        if (quiet && machine::RealTimeMicros() >= quiet) break;
        machine::IpxWaitPacket(machine::TimeMicros() + 20000);
        std::uint8_t p[33];
        while (machine::IpxReceivePacket(p)) {
            ++got;
            seen += std::to_string(p[30]) + "." + std::to_string(p[31]) + "." + std::to_string(p[32]) + " ";
        }
    }
    return seen;
}

// Runs `count` stations; `body(index, cue)` runs in each and returns its line. The lines come
// back in station order ("" for a station that died or did not answer in 20 s).
inline std::vector<std::string> RunStations(int count,
                                            const std::function<std::string(int, const Cue&)>& body) {
    struct Child {
        pid_t Pid = -1;
        int Up = -1;
        int Down = -1;
    };
    std::vector<Child> children(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            machine::detail::IpxNewInstance();
            machine::detail::UseVirtualTime(true);
            const std::string line = body(i, Cue{up[1], down[0]}) + "\n";
            if (write(up[1], line.data(), line.size()) < 0) _exit(9);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        children[static_cast<std::size_t>(i)] = Child{pid, up[0], down[1]};
    }
    auto readWithin = [](int fd, char* buffer, std::size_t size, int ms) -> ssize_t {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return -1;
        return read(fd, buffer, size);
    };
    // Everyone ready, then everyone starts.
    for (Child& c : children) {
        char r = 0;
        if (readWithin(c.Up, &r, 1, 20000) != 1 || r != 'R') {
            close(c.Up);
            c.Up = -1;
        }
    }
    for (Child& c : children) {
        const char g = 'G';
        if (write(c.Down, &g, 1) != 1) {
        }
    }
    std::vector<std::string> lines;
    for (Child& c : children) {
        std::string line;
        char buffer[4096];
        while (c.Up >= 0 && line.find('\n') == std::string::npos) {
            const ssize_t n = readWithin(c.Up, buffer, sizeof buffer, 20000);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        if (const auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
        lines.push_back(line);
    }
    for (Child& c : children) {
        kill(c.Pid, SIGKILL); // done or stuck: either way nothing more comes
        waitpid(c.Pid, nullptr, 0);
        if (c.Up >= 0) close(c.Up);
        close(c.Down);
    }
    return lines;
}

} // namespace ipxtest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "machine/ipx/detail/envelope.h"

namespace ipxtest {

// A plain UDP socket that writes whatever it is given to the group on `port`, out through
// the interface with `address` (what a stranger, or a doubled path, puts on the wire).
struct RawSender {
    int Fd = -1;
    sockaddr_in To{};
    std::uint32_t Game = 0; // the game number SendSealed writes into the envelope
    RawSender(std::uint16_t port, const char* address = "127.0.0.1") {
        Fd = socket(AF_INET, SOCK_DGRAM, 0);
        in_addr via{};
        inet_pton(AF_INET, address, &via);
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via);
        const int one = 1;
        setsockopt(Fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
        To.sin_family = AF_INET;
        To.sin_port = htons(port);
        To.sin_addr.s_addr = htonl(machine::detail::IpxGroup);
    }
    ~RawSender() { close(Fd); }
    bool Send(const void* data, std::size_t size) const {
        return sendto(Fd, data, size, 0, reinterpret_cast<const sockaddr*>(&To), sizeof To) ==
               static_cast<ssize_t>(size);
    }
    // One of ours: `sender`'s packet number `sequence` carrying (t, a, b).
    bool SendSealed(const std::uint8_t sender[6], std::uint32_t sequence, std::uint8_t t, std::uint8_t a = 0,
                    std::uint8_t b = 0) const {
        std::uint8_t packet[33], wire[machine::detail::IpxDatagramBytes];
        MakePacket(ntohs(To.sin_port), sender, t, a, b, packet);
        packet[2] = 0;
        packet[3] = 33;
        machine::detail::IpxSeal(sender, Game, sequence, packet, wire);
        return Send(wire, sizeof wire);
    }
};

} // namespace ipxtest
