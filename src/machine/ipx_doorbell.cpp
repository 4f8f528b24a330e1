#include "machine/ipx_doorbell.h"

#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <linux/filter.h>
#endif
#include <sys/socket.h>
#include <unistd.h>

#include "machine/ipx_envelope.h"

namespace machine::detail {

namespace {

// The host's filter sees a datagram from its UDP header on.
constexpr std::uint32_t UdpHeaderBytes = 8;
constexpr std::uint32_t DataAt = IpxEnvelopeBytes + 30; // the packet's three data bytes

bool SameWake(const IpxWake& a, const IpxWake& b) {
    if (a.Count != b.Count) return false;
    for (int k = 0; k < a.Count; ++k)
        if (a.Matches[k].Length != b.Matches[k].Length ||
            std::memcmp(a.Matches[k].Bytes, b.Matches[k].Bytes, a.Matches[k].Length) != 0)
            return false;
    return true;
}

// Keep (the whole datagram) when one pattern matches, else drop: per pattern a load and a
// compare per byte, a mismatch jumping to the next pattern.
bool SetFilter(int fd, const IpxWake& wake) {
#ifndef __linux__
    (void)fd;
    (void)wake;
    return false; // no socket filter: no doorbell, every packet wakes the station
#else
    sock_filter code[IpxWake::MaxMatches * 2 * 3 + 2];
    int n = 0;
    for (int k = 0; k < wake.Count; ++k) {
        const IpxWake::Match& m = wake.Matches[k];
        int left = 2 * m.Length; // instructions of this pattern after the current one
        for (int b = 0; b < m.Length; ++b) {
            code[n++] = BPF_STMT(BPF_LD | BPF_B | BPF_ABS, UdpHeaderBytes + DataAt + static_cast<std::uint32_t>(b));
            left -= 2;
            // Match: on to the next byte, or to "keep" (the last instruction but one of the
            // program is the drop, the last the keep) after this pattern's last byte.
            const int keep = left + 2 * [&] {
                int rest = 0;
                for (int j = k + 1; j < wake.Count; ++j) rest += wake.Matches[j].Length;
                return rest;
            }() + 1;
            code[n++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, m.Bytes[b],
                                 static_cast<std::uint8_t>(left == 0 ? keep : 0), static_cast<std::uint8_t>(left));
        }
    }
    code[n++] = BPF_STMT(BPF_RET | BPF_K, 0);
    code[n++] = BPF_STMT(BPF_RET | BPF_K, 0xFFFF);
    sock_fprog program{static_cast<unsigned short>(n), code};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
#endif
}

} // namespace

bool IpxWakeMatches(const IpxWake& wake, const std::uint8_t* data, std::size_t size) {
    for (int k = 0; k < wake.Count; ++k) {
        const IpxWake::Match& m = wake.Matches[k];
        if (size >= DataAt + m.Length && std::memcmp(data + DataAt, m.Bytes, m.Length) == 0) return true;
    }
    return false;
}

bool IpxDoorbell::Keys::Take(const Key& k) {
    for (int n = 0; n < Count; ++n)
        if (At[n] == k) {
            for (int m = n + 1; m < Count; ++m) At[m - 1] = At[m];
            --Count;
            return true;
        }
    return false;
}

void IpxDoorbell::Keys::Put(const Key& k) {
    if (Count == Kept) Take(At[0]);
    At[Count++] = k;
}

namespace {

// The bytes after the four of Magic. A ring is the envelope its packet also starts with, so both
// give the same key.
IpxDoorbell::Key KeyOf(const std::uint8_t* data) {
    IpxDoorbell::Key k;
    std::memcpy(k.data(), data + 4, k.size());
    return k;
}

} // namespace

void IpxDoorbell::Attach(int fd) {
    Installed = IpxWake{};
    Active = false;
    Rung.Clear();
    ReadFirst.Clear();
    Fd = SetFilter(fd, Installed) ? fd : -1;
    if (Fd < 0) close(fd);
}

void IpxDoorbell::Close() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
    Installed = IpxWake{};
    Active = false;
    Rung.Clear();
    ReadFirst.Clear();
}

bool IpxDoorbell::Holds(const IpxWake& wake) const {
    return Fd >= 0 && SameWake(wake, Installed);
}

void IpxDoorbell::Install(const IpxWake& wake) {
    if (Fd < 0 || Holds(wake)) return;
    if (!SetFilter(Fd, wake)) {
        Close(); // the station's own socket alone: every packet wakes it, as it always may
        return;
    }
    Installed = wake;
    std::uint8_t ring[64];
    while (recv(Fd, ring, sizeof ring, MSG_DONTWAIT) >= 0 || errno == EINTR) {
    } // rang for the old patterns
    Rung.Clear();
    ReadFirst.Clear();
}

void IpxDoorbell::Drain() {
    if (Fd < 0) return;
    std::uint8_t ring[64];
    for (;;) {
        const ssize_t got = recv(Fd, ring, sizeof ring, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Before the first patterns only what joining let in comes here.
        if (Installed.Count == 0 || got < static_cast<ssize_t>(IpxEnvelopeBytes)) continue;
        const Key k = KeyOf(ring);
        if (!ReadFirst.Take(k)) Rung.Put(k);
    }
}

void IpxDoorbell::Read(const std::uint8_t* data, std::size_t size) {
    if (Fd < 0 || size < IpxEnvelopeBytes || !IpxWakeMatches(Installed, data, size)) return;
    const Key k = KeyOf(data);
    if (!Rung.Take(k)) ReadFirst.Put(k);
}

// Called when a wait times out: a ring whose packet was lost would otherwise keep Owed true and
// the bells unused.
void IpxDoorbell::Forget() {
    Rung.Clear();
}

int IpxDoorbell::WaitOn(int stationFd) const {
    return Fd >= 0 && Active && Rung.Count == 0 ? Fd : stationFd;
}

} // namespace machine::detail
