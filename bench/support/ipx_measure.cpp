/*
 * Times small UDP datagrams between two sockets of one process and returns the median. The path is
 * first turned into a route of addresses, from which both sockets are opened and every send is
 * addressed. Datagrams carry a kind, 'P' for a ping or 'E' for its echo, and a running number, so
 * a waiting side can pass over its own or stale traffic. Pings go out one at a time, each awaited
 * before the next, and the first one to go unanswered for a second ends the sampling.
 */
#include "ipx_measure.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "machine/ipx/detail/ipx.h"

namespace machine {

namespace {

using Clock = std::chrono::steady_clock;

// Addresses are kept in network byte order, so they go into the socket structures unconverted.
struct Route {
    in_addr Interface{};   // where the sockets send out and join
    in_addr Bound{};       // what they bind
    in_addr Destination{}; // where a datagram goes
    bool Group = false;
    bool Broadcast = false;
};

// Takes the first IPv4 interface in the system's list that is up and not the loopback.
bool FirstInterface(in_addr& address, in_addr& broadcast) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        sockaddr_in in;
        std::memcpy(&in, a->ifa_addr, sizeof in);
        address = in.sin_addr;
        // Zero stands for an interface without a broadcast address; RouteFor refuses the broadcast
        // path on it.
        broadcast.s_addr = 0;
        if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr) {
            std::memcpy(&in, a->ifa_broadaddr, sizeof in);
            broadcast = in.sin_addr;
        }
        found = true;
    }
    freeifaddrs(list);
    return found;
}

bool RouteFor(UdpPath path, Route& r) {
    in_addr loopback{htonl(INADDR_LOOPBACK)}, group{htonl(detail::IpxGroup)}, address{}, broadcast{};
    switch (path) {
    case UdpPath::LoopbackUnicast: r = Route{loopback, loopback, loopback, false, false}; return true;
    case UdpPath::GroupLoopback: r = Route{loopback, group, group, true, false}; return true;
    case UdpPath::GroupInterface:
        if (!FirstInterface(address, broadcast)) return false;
        r = Route{address, group, group, true, false};
        return true;
    case UdpPath::BroadcastInterface:
        if (!FirstInterface(address, broadcast) || broadcast.s_addr == 0) return false;
        r = Route{address, in_addr{htonl(INADDR_ANY)}, broadcast, false, true};
        return true;
    }
    return false;
}

// A socket of the route on `port`; -1 if the host refuses.
int Open(const Route& r, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // On the group and broadcast paths both sockets bind the same address and port, which the
    // second bind would otherwise be refused.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr = r.Bound;
    bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    if (r.Group) {
        ip_mreq join{};
        join.imr_multiaddr = r.Destination;
        join.imr_interface = r.Interface;
        ok = ok && setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        ok = ok && setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &r.Interface, sizeof r.Interface) == 0;
        // One hop keeps the datagrams on the local network.
        const int ttl = 1;
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one);
    }
    // Without this option the system refuses a send to a broadcast address.
    if (r.Broadcast) ok = ok && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0;
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendTo(int fd, const Route& r, std::uint16_t port, std::uint8_t kind, std::uint32_t n) {
    std::uint8_t data[47] = {};
    data[0] = kind;
    // Host byte order will do, since the reader is in the same process.
    std::memcpy(data + 1, &n, sizeof n);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = r.Destination;
    (void)sendto(fd, data, sizeof data, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Waits up to a second for a datagram of `kind` number `n` on `fd`; others are passed over
// (a group or broadcast socket also hears what its own side sent).
bool Await(int fd, std::uint8_t kind, std::uint32_t n) {
    const auto end = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left < 0) return false;
        pollfd p{fd, POLLIN, 0};
        // The cast rounds down, so with 0.4 ms left the wait would be 0 and the loop would spin;
        // the added millisecond makes poll sleep. A timeout or an interrupted poll goes back to
        // the deadline check.
        if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
        std::uint8_t data[64];
        const ssize_t got = recv(fd, data, sizeof data, MSG_DONTWAIT);
        std::uint32_t m = 0;
        // Five bytes are the kind and the four of the number; a failed recv gives -1 and is passed
        // over too.
        if (got >= 5) std::memcpy(&m, data + 1, sizeof m);
        if (got >= 5 && data[0] == kind && m == n) return true;
    }
}

} // namespace

double MeasureUdpHopMicros(UdpPath path, bool acrossThreads, int samples, std::uint16_t port) {
    Route r;
    if (samples <= 0 || !RouteFor(path, r)) return -1;
    // Unicast needs two ports, one per side; the group and broadcast are heard by both sides.
    const bool shared = r.Group || r.Broadcast;
    const std::uint16_t portA = port, portB = shared ? port : static_cast<std::uint16_t>(port + 1);
    const int a = Open(r, portA), b = Open(r, portB);
    // Either socket may have opened alone, so each is closed on its own.
    if (a < 0 || b < 0) {
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        return -1;
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(samples));
    if (acrossThreads) {
        std::atomic<bool> stop{false};
        std::thread echo([&] {
            for (std::uint32_t n = 0; !stop.load(); ++n)
                if (Await(b, 'P', n))
                    SendTo(b, r, portA, 'E', n);
                else
                    --n; // nothing came this second: wait for the same one again
        });
        for (std::uint32_t n = 0; n < static_cast<std::uint32_t>(samples); ++n) {
            const auto t0 = Clock::now();
            SendTo(a, r, portB, 'P', n);
            if (!Await(a, 'E', n)) break;
            // Half the round trip: 80 us there and back counts as 40.
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 2);
        }
        stop = true;
        // After n full exchanges the echo waits for number n, which is the count of times taken.
        // If it was an echo that got lost, the thread is one number further and sees the stop when
        // its one-second wait runs out.
        SendTo(a, r, portB, 'P', static_cast<std::uint32_t>(times.size())); // wakes the echo to see the stop
        // The thread uses socket b and the locals by reference, so it must end before they go.
        echo.join();
    } else {
        for (std::uint32_t n = 0; n < static_cast<std::uint32_t>(samples); ++n) {
            const auto t0 = Clock::now();
            SendTo(a, r, portB, 'P', n);
            if (!Await(b, 'P', n)) break;
            times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    close(a);
    close(b);
    if (times.empty()) return -1;
    // Only the middle element needs its sorted place; with an even count it is the upper of the
    // two, such as the third smallest of four.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                     times.end());
    return times[times.size() / 2];
}

} // namespace machine
