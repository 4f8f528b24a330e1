/*
 * Keeps a set of extra sockets, the bells, one per group, and works out which descriptors a
 * waiting station should poll. Install fits the watched bells to a wake, opening those it lacks.
 * Drain takes in rings and Read takes in packets; as either may come first, the first leaves its
 * key in Rung or ReadFirst and the second removes it. While a watched bell has rung for a packet
 * not yet read, WaitOn hands out the station's socket instead of the bells.
 */
#include "machine/ipx/detail/doorbell.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "machine/ipx/detail/envelope.h"

namespace machine::detail {

namespace {

constexpr std::size_t TokenAt = IpxEnvelopeBytes + 30; // the packet's first data byte
constexpr std::uint8_t Magic[4] = {'I', 'P', 'X', 'u'};

bool Has(const std::uint8_t* tokens, int count, std::uint8_t token) {
    for (int k = 0; k < count; ++k)
        if (tokens[k] == token) return true;
    return false;
}

// Rings and packets carry the key at the same place, right after the four magic bytes, so one can
// be matched to the other.
IpxDoorbell::Key KeyOf(const std::uint8_t* data) {
    IpxDoorbell::Key k;
    std::memcpy(k.data(), data + 4, k.size());
    return k;
}

// Every bell group a wake watches, each once.
int GroupsOf(const IpxWake& wake, std::uint32_t* out) {
    int n = 0;
    // Keeping the groups distinct matters to Holds, which compares their number with the number of
    // watched bells.
    auto add = [&](std::uint32_t g) {
        for (int k = 0; k < n; ++k)
            if (out[k] == g) return;
        out[n++] = g;
    };
    for (int k = 0; k < wake.Count && k < IpxWake::MaxTokens; ++k) add(IpxBellGroup(wake.Tokens[k], false));
    for (int k = 0; k < wake.SoonCount && k < IpxWake::MaxTokens; ++k) add(IpxBellGroup(wake.Soon[k], true));
    return n;
}

void ThrowAwayRings(int fd) {
    std::uint8_t ring[64];
    // An empty datagram returns 0 and still counts as one thrown away; only an error other than
    // EINTR, normally an empty queue, ends the loop.
    while (recv(fd, ring, sizeof ring, MSG_DONTWAIT) >= 0 || errno == EINTR) {
    }
}

} // namespace

bool IpxWakeMatches(const IpxWake& wake, const std::uint8_t* data, std::size_t size) {
    return size > TokenAt &&
           Has(wake.Tokens, wake.Count < IpxWake::MaxTokens ? wake.Count : IpxWake::MaxTokens, data[TokenAt]);
}

bool IpxDoorbell::Keys::Take(const Key& k) {
    for (int n = 0; n < Count; ++n)
        if (At[n].Of == k) {
            // Shifting down, rather than moving the last entry into the gap, keeps the oldest
            // first, which is the one Put gives up when the list is full.
            for (int m = n + 1; m < Count; ++m) At[m - 1] = At[m];
            --Count;
            return true;
        }
    return false;
}

void IpxDoorbell::Keys::Put(const Entry& e) {
    if (Count == Kept) Take(At[0].Of);
    At[Count++] = e;
}

void IpxDoorbell::Keys::Drop(std::uint8_t token) {
    int kept = 0;
    for (int n = 0; n < Count; ++n)
        if (At[n].Token != token) At[kept++] = At[n];
    Count = kept;
}

namespace {

bool IsNow(std::uint32_t group) {
    // A "now" group carries its token in the low byte, so casting such a group to eight bits gives
    // the token back.
    return (group & 0xFFFFFF00u) == IpxBellGroup(0, false);
}

} // namespace

bool IpxDoorbell::Pairs(std::uint8_t token) const {
    return Find(IpxBellGroup(token, false)) >= 0;
}

bool IpxDoorbell::Owed() const {
    for (int n = 0; n < Rung.Count; ++n) {
        const int at = Find(IpxBellGroup(Rung.At[n].Token, false));
        if (at >= 0 && Watched[at]) return true;
    }
    return false;
}

void IpxDoorbell::Attach(OpenBell open) {
    Close();
    Open = open;
}

void IpxDoorbell::CloseBells() {
    for (int k = 0; k < OpenCount; ++k) close(Fds[k]);
    OpenCount = 0;
    // Pairs half made mean nothing without their bells; a key left in Rung would count as owed
    // once its bell was opened and watched again.
    Rung.Clear();
    ReadFirst.Clear();
}

void IpxDoorbell::Close() {
    CloseBells();
    Open = nullptr;
    Active = false;
}

int IpxDoorbell::Find(std::uint32_t group) const {
    for (int k = 0; k < OpenCount; ++k)
        if (Groups[k] == group) return k;
    return -1;
}

bool IpxDoorbell::Holds(const IpxWake& wake) const {
    if (!Usable()) return false;
    std::uint32_t groups[MaxOpen];
    const int n = GroupsOf(wake, groups);
    int watched = 0;
    for (int k = 0; k < OpenCount; ++k) watched += Watched[k];
    // Both sides are free of repeats, so equal counts plus every wanted group being watched make
    // the sets equal. With three bells watched and a wake wanting two of them, 2 differs from 3
    // and Install has work to do.
    if (n != watched) return false;
    for (int k = 0; k < n; ++k) {
        const int at = Find(groups[k]);
        if (at < 0 || !Watched[at]) return false;
    }
    return true;
}

bool IpxDoorbell::Watch(std::uint32_t group) {
    int at = Find(group);
    if (at >= 0) {
        // An "after" ring nobody watched is an old hint; a "now" bell's rings are paired
        // with their packets whether watched or not.
        if (!Watched[at] && !IsNow(group)) ThrowAwayRings(Fds[at]);
        Watched[at] = true;
        return true;
    }
    // The group asked for is not open yet, so as long as a wake has at most MaxOpen distinct
    // groups, some open bell is unwatched. The search below has no other bound.
    if (OpenCount == MaxOpen) {
        // Room is made by closing a bell this wake does not watch, the oldest first.
        int spare = 0;
        while (Watched[spare]) ++spare;
        close(Fds[spare]);
        if (IsNow(Groups[spare])) {
            Rung.Drop(static_cast<std::uint8_t>(Groups[spare]));
            ReadFirst.Drop(static_cast<std::uint8_t>(Groups[spare]));
        }
        // The three arrays move together and stay in order of opening, so the first unwatched bell
        // is the oldest.
        for (int j = spare + 1; j < OpenCount; ++j) {
            Fds[j - 1] = Fds[j];
            Groups[j - 1] = Groups[j];
            Watched[j - 1] = Watched[j];
        }
        --OpenCount;
    }
    const int fd = Open(group);
    if (fd < 0) return false;
    at = OpenCount++;
    Fds[at] = fd;
    Groups[at] = group;
    Watched[at] = true;
    return true;
}

void IpxDoorbell::Install(const IpxWake& wake) {
    if (!Usable() || Holds(wake)) return;
    std::uint32_t groups[MaxOpen];
    const int n = GroupsOf(wake, groups);
    // Only the marks are cleared. The bells stay open, so a later wake for the same group need not
    // open it again.
    for (int k = 0; k < OpenCount; ++k) Watched[k] = false;
    for (int k = 0; k < n; ++k)
        if (!Watch(groups[k])) {
            Close(); // the station's own socket alone: every packet wakes it, as it always may
            return;
        }
}

void IpxDoorbell::Drain() {
    // Every "now" bell, and the watched "after" bells (the others' rings are thrown away
    // when they come to be watched).
    constexpr int Batch = 16;
    // The extra byte exposes longer datagrams: they report IpxEnvelopeBytes + 1 and fail the
    // length test, instead of being cut to the size of a ring.
    std::uint8_t rings[Batch][IpxEnvelopeBytes + 1];
    iovec io[Batch];
    mmsghdr got[Batch];
    for (int n = 0; n < OpenCount; ++n) {
        const bool now = IsNow(Groups[n]);
        if (!now && !Watched[n]) continue;
        for (;;) {
            for (int k = 0; k < Batch; ++k) {
                io[k] = iovec{rings[k], sizeof rings[k]};
                got[k] = mmsghdr{};
                got[k].msg_hdr.msg_iov = &io[k];
                got[k].msg_hdr.msg_iovlen = 1;
            }
            const int count = recvmmsg(Fds[n], got, Batch, MSG_DONTWAIT, nullptr);
            if (count < 0 && errno == EINTR) continue;
            for (int k = 0; k < count; ++k) {
                // An "after" ring owes nothing: its packet was sent before it. Anything that
                // is not a ring of ours is no reason to look.
                if (!now || got[k].msg_len != IpxEnvelopeBytes || std::memcmp(rings[k], Magic, 4) != 0)
                    continue;
                const Key key = KeyOf(rings[k]);
                if (!ReadFirst.Take(key)) Rung.Put({key, static_cast<std::uint8_t>(Groups[n])});
            }
            if (count < Batch) break;
        }
    }
}

void IpxDoorbell::Read(const std::uint8_t* data, std::size_t size) {
    // Without an open bell for its token no ring can come for this packet, and its key would only
    // take up room in ReadFirst.
    if (size <= TokenAt || !Pairs(data[TokenAt])) return;
    const Key k = KeyOf(data);
    if (!Rung.Take(k)) ReadFirst.Put({k, data[TokenAt]});
}

void IpxDoorbell::Forget() {
    // ReadFirst is kept: the ring of a packet already read may still come, and would otherwise be
    // entered as owed.
    Rung.Clear();
}

int IpxDoorbell::WaitOn(int stationFd, pollfd* out) const {
    int n = 0;
    // An owed ring has already been drained, so its bell may stay silent while the packet is still
    // to be read from the station's socket.
    if (Active && !Owed())
        for (int k = 0; k < OpenCount; ++k)
            if (Watched[k]) out[n++] = pollfd{Fds[k], POLLIN, 0};
    if (n == 0) out[n++] = pollfd{stationFd, POLLIN, 0};
    return n;
}

} // namespace machine::detail
