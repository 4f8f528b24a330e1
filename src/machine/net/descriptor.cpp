/*
 * Moves bytes in and out of a non-blocking descriptor by looping until it would block, which
 * counts as success, and retrying calls a signal interrupted. Reads also stop at the caller's
 * limit; unsent bytes stay in Pending for a later Flush.
 */
#include "machine/net/detail/descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace machine::detail {

namespace {

ssize_t ReadSome(int fd, Descriptor kind, std::uint8_t* into, std::size_t size) {
    return kind == Descriptor::Socket ? ::recv(fd, into, size, 0) : ::read(fd, into, size);
}

ssize_t WriteSome(int fd, Descriptor kind, const std::uint8_t* from, std::size_t size) {
    return kind == Descriptor::Socket ? ::send(fd, from, size, MSG_NOSIGNAL) : ::write(fd, from, size);
}

} // namespace

bool ReadArrived(int fd, Descriptor kind, std::vector<std::uint8_t>& out, std::size_t limit) {
    std::uint8_t buffer[4096];
    std::size_t taken = 0;
    while (taken < limit) {
        // Keeps the total within limit: with 5000, the reads ask for at most 4096 and then 904.
        const std::size_t want = std::min(sizeof buffer, limit - taken);
        const ssize_t n = ReadSome(fd, kind, buffer, want);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            taken += static_cast<std::size_t>(n);
            continue;
        }
        // Bytes read earlier in this call are already in out, even though the result is false.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

bool Outbox::Send(int fd, const std::uint8_t* data, std::size_t size) {
    // With 65000 bytes waiting, 600 more are dropped, yet the result still tells only whether the
    // descriptor works.
    if (Pending.size() + size > DescriptorLimit) return Flush(fd);
    Pending.insert(Pending.end(), data, data + size);
    return Flush(fd);
}

bool Outbox::Flush(int fd) {
    std::size_t sent = 0;
    while (sent < Pending.size()) {
        const ssize_t n = WriteSome(fd, Kind, Pending.data() + sent, Pending.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Pending.clear();
        return false;
    }
    // Only the sent front goes, so the rest keeps its order.
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(sent));
    return true;
}

} // namespace machine::detail
