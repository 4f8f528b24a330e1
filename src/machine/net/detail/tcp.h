// Inside the machine: the host's own side of the lines behind the COM ports. Every
// descriptor's bytes pass the one way (descriptor.h); the null-modem and the modem travel on
// TCP (here). Nothing in this folder is the game's to see.
//
// The TCP pieces the COM lines stand on. Every socket is non-blocking:
// the game's thread polls them at its waits and never sits in a system call for the network.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace machine::detail::tcp {

struct Address {
    sockaddr_storage Storage{};
    socklen_t Length = 0;
};

// A listening socket on every interface (IPv6 and IPv4 where the host has both), or on the
// one `address` (numbers, IPv4 or IPv6) when it is not empty; -1 and `error` when the port
// cannot be had there.
int Listen(std::uint16_t port, const std::string& address, std::string& error);
// Whether `address` is an IPv4 or IPv6 address written as numbers ("[::1]" too).
bool IsNumericAddress(const std::string& address);
// The next caller waiting on `listener`, non-blocking and with TCP_NODELAY; -1 for nobody.
int Accept(int listener);
void Close(int& fd);

// Finds a host's addresses without holding up the game: an address written as numbers at
// once, a name on a thread of its own.
class Lookup {
  public:
    enum class State { Idle, Busy, Done, Failed };
    void Start(const std::string& host, std::uint16_t port);
    // Done: `out` holds the addresses. Failed: `error` says why. Either ends the lookup.
    State Check(std::vector<Address>& out, std::string& error);
    void Cancel();

  private:
    struct Shared;
    std::shared_ptr<Shared> Pending;
};

// Begins a connection (-1 when no socket can be made); CheckConnect tells how it went.
int StartConnect(const Address& to);
enum class Connect { Pending, Done, Failed };
Connect CheckConnect(int fd);

// One descriptor that becomes readable when any of the watched sockets is ready: what the
// link waits block on.
class Waiter {
  public:
    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    // Watches `fd` for input (or, while a connection is being made, for it to be writable).
    void Watch(int fd, bool forConnect = false);
    void Forget(int fd);
    int Descriptor() const { return Epoll; }

  private:
    int Epoll = -1;
    std::vector<std::pair<int, bool>> Watched;
};

} // namespace machine::detail::tcp
