// Inside the machine: bytes through one non-blocking host descriptor, the way every line
// behind a COM port moves them (the null-modem's and the modem's TCP sockets, a
// pseudo-terminal, a serial device). What has arrived is read at each poll, never more than a
// wire could have carried since; what the descriptor does not take at once waits in an
// outbox, up to a limit past which a far end that stopped reading loses bytes, as bytes on a
// wire nobody reads are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace machine::detail {

// How bytes pass: a socket's send and receive (a peer gone away must not raise SIGPIPE), or
// a terminal's (or device's) plain read and write.
enum class Descriptor { Socket, Terminal };

// What one poll reads at most, and what an outbox holds at most.
constexpr std::size_t DescriptorLimit = 65536;

// Appends what has arrived on `fd` to `out`, up to `limit` bytes; false when the other side
// has closed or the descriptor broke.
bool ReadArrived(int fd, Descriptor kind, std::vector<std::uint8_t>& out,
                 std::size_t limit = DescriptorLimit);

class Outbox {
  public:
    explicit Outbox(Descriptor kind) : Kind(kind) {}
    // Queues the bytes (drops them whole when they would pass the limit) and sends what the
    // descriptor takes. False when it broke; what waited is dropped then.
    bool Send(int fd, const std::uint8_t* data, std::size_t size);
    bool Flush(int fd);
    void Clear() { Pending.clear(); }
    bool Empty() const { return Pending.empty(); }

  private:
    Descriptor Kind;
    std::vector<std::uint8_t> Pending;
};

} // namespace machine::detail
