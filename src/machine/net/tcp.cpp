/*
 * Gives the machine non-blocking TCP sockets as plain descriptors, with -1 for none or a failure.
 * An incoming connection comes through Listen and then Accept; an outgoing one goes from Lookup,
 * which yields addresses, to StartConnect and then CheckConnect, asked again until it no longer
 * says Pending. Waiter keeps an epoll set of the descriptors to wait on. Name lookups alone run on
 * a thread of their own, and hand their result back under a lock.
 */
#include "machine/net/detail/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace machine::detail::tcp {

namespace {

// O_NONBLOCK is added to the status flags already there. Close-on-exec is a descriptor flag, so it
// takes a call of its own.
void MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Every byte of a link frame is a packet of its own: no waiting to fill a segment.
void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A socket listening on `at` (an address with its port), or on every interface when `at` is
// null; -1 with `err` when it cannot be had.
int ListenOn(int family, std::uint16_t port, const Address* at, int& err) {
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    int one = 1;
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT; it has
    // to be set before bind.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc;
    if (at) {
        // The port already stands inside `at`, put there by Resolve, so `port` plays no part here.
        rc = bind(fd, reinterpret_cast<const sockaddr*>(&at->Storage), at->Length);
    } else if (family == AF_INET6) {
        // With IPV6_V6ONLY off, the one IPv6 socket takes IPv4 callers too. This also has to come
        // before bind.
        int zero = 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(port);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    if (rc != 0 || listen(fd, 4) != 0) {
        // Saved before close, which may overwrite errno.
        err = errno;
        ::close(fd);
        return -1;
    }
    MakeNonBlocking(fd);
    return fd;
}

// With `numericOnly` the text must be an address and no resolver is asked, so the call returns
// quickly; otherwise it may block for as long as the resolver takes. `rc` is a getaddrinfo code,
// to be read with gai_strerror and not strerror.
std::vector<Address> Resolve(const std::string& host, std::uint16_t port, bool numericOnly, int& rc) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    std::vector<Address> out;
    if (rc != 0) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Address one;
        std::memcpy(&one.Storage, a->ai_addr, a->ai_addrlen);
        one.Length = static_cast<socklen_t>(a->ai_addrlen);
        out.push_back(one);
    }
    freeaddrinfo(list);
    return out;
}

// "[::1]" is how an IPv6 address stands beside a port.
std::string Unbracket(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

} // namespace

// Without an address it listens on every interface, by IPv6 first. `error` is written only when -1
// is returned.
int Listen(std::uint16_t port, const std::string& address, std::string& error) {
    int err = 0;
    int fd = -1;
    const std::string where = address.empty() ? "" : " of " + address;
    if (!address.empty()) {
        int rc = 0;
        const std::vector<Address> at = Resolve(Unbracket(address), port, true, rc);
        if (at.empty()) {
            error = "cannot listen on " + address + ": not an address of this machine's form";
            return -1;
        }
        fd = ListenOn(at.front().Storage.ss_family, port, &at.front(), err);
    } else {
        fd = ListenOn(AF_INET6, port, nullptr, err);
        // IPv4 is tried only where the host has no IPv6. Another failure, such as a port in use,
        // is reported as it is.
        if (fd < 0 && (err == EAFNOSUPPORT || err == EADDRNOTAVAIL))
            fd = ListenOn(AF_INET, port, nullptr, err);
    }
    if (fd < 0)
        error = "cannot listen on TCP port " + std::to_string(port) + where + ": " + std::strerror(err);
    return fd;
}

// Port 1 merely fills the service argument and has no bearing on the answer. Brackets around the
// address are accepted.
bool IsNumericAddress(const std::string& address) {
    int rc = 0;
    return !address.empty() && !Resolve(Unbracket(address), 1, true, rc).empty();
}

// -1 also means that nobody is waiting, since the listener does not block. On Linux an accepted
// socket does not inherit O_NONBLOCK, so it is set anew.
int Accept(int listener) {
    if (listener < 0) return -1;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return -1;
    MakeNonBlocking(fd);
    NoDelay(fd);
    return fd;
}

// Resets the caller's variable, so a second Close does not hit a number the system has since given
// to another file.
void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Owned jointly by the Lookup and its thread. Lock guards the other fields once the thread runs.
struct Lookup::Shared {
    std::mutex Lock;
    bool Finished = false;
    int Code = 0;
    std::vector<Address> Found;
};

void Lookup::Start(const std::string& hostText, std::uint16_t port) {
    Cancel();
    const std::string host = Unbracket(hostText);
    Pending = std::make_shared<Shared>();
    int rc = 0;
    std::vector<Address> found = Resolve(host, port, true, rc);
    // A numeric address is finished within this call. No thread knows of Pending yet, so no lock
    // is needed.
    if (rc == 0) {
        Pending->Finished = true;
        Pending->Found = std::move(found);
        return;
    }
    // A name may take the resolver seconds; the game goes on meanwhile. The thread holds
    // its own share of the result, so a lookup given up on finishes harmlessly.
    std::shared_ptr<Shared> shared = Pending;
    std::thread([shared, host, port] {
        int code = 0;
        std::vector<Address> list = Resolve(host, port, false, code);
        // Taken only once Resolve has returned, so Check never waits out a slow resolver.
        std::lock_guard<std::mutex> hold(shared->Lock);
        shared->Code = code;
        shared->Found = std::move(list);
        shared->Finished = true;
    }).detach();
}

// A result is handed over once: after Done or Failed the next Check says Idle. `out` is written
// only on Done, `error` only on Failed.
Lookup::State Lookup::Check(std::vector<Address>& out, std::string& error) {
    if (!Pending) return State::Idle;
    // The lock lives in the shared part: this share of it outlasts the lock's hold.
    const std::shared_ptr<Shared> done = Pending;
    std::lock_guard<std::mutex> hold(done->Lock);
    if (!done->Finished) return State::Busy;
    Pending.reset();
    if (done->Code != 0 || done->Found.empty()) {
        error = done->Code != 0 ? gai_strerror(done->Code) : "no address";
        return State::Failed;
    }
    out = std::move(done->Found);
    return State::Done;
}

// Does not stop the thread; it only drops this share, and the late result dies with the thread's
// own.
void Lookup::Cancel() {
    Pending.reset();
}

int StartConnect(const Address& to) {
    const int fd = socket(to.Storage.ss_family, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    MakeNonBlocking(fd);
    NoDelay(fd);
    // EINPROGRESS is the usual answer of a non-blocking connect, so the descriptor returned may
    // still be connecting.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to.Storage), to.Length) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Connect CheckConnect(int fd) {
    if (fd < 0) return Connect::Failed;
    // A failed connection leaves its reason in SO_ERROR; a made one has a peer.
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so Failed must be acted on the first time it is returned.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Connect::Failed;
    if (err != 0) return Connect::Failed;
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0) return Connect::Done;
    return errno == ENOTCONN ? Connect::Pending : Connect::Failed;
}

Waiter::Waiter() : Epoll(epoll_create1(EPOLL_CLOEXEC)) {}

Waiter::~Waiter() {
    if (Epoll >= 0) ::close(Epoll);
}

// Watching a descriptor again only switches what it waits for. A connect under way reports its end
// by becoming writable; a made connection is watched for data and for the peer closing.
void Waiter::Watch(int fd, bool forConnect) {
    if (fd < 0 || Epoll < 0) return;
    epoll_event e{};
    e.events = forConnect ? EPOLLOUT : EPOLLIN | EPOLLRDHUP;
    e.data.fd = fd;
    for (auto& [watched, connecting] : Watched)
        if (watched == fd) {
            if (connecting != forConnect) epoll_ctl(Epoll, EPOLL_CTL_MOD, fd, &e);
            connecting = forConnect;
            return;
        }
    epoll_ctl(Epoll, EPOLL_CTL_ADD, fd, &e);
    Watched.emplace_back(fd, forConnect);
}

// Call this before closing the descriptor: a number left in Watched would make Watch take a later
// socket with the same number for one already in the epoll set.
void Waiter::Forget(int fd) {
    for (std::size_t i = 0; i < Watched.size(); ++i)
        if (Watched[i].first == fd) {
            epoll_ctl(Epoll, EPOLL_CTL_DEL, fd, nullptr);
            Watched.erase(Watched.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

} // namespace machine::detail::tcp
