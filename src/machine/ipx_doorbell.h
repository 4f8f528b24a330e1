// The stand-in's doorbell: a second socket on the game's port, in the same group, that keeps
// only the datagrams a waiting station wants woken for (a socket filter in the host decides,
// so the others never wake it). Everything is still read from the station's own socket, in
// order of arrival; the doorbell only says when that is worth doing. On a ring of sixteen
// every packet goes to every station while one of them has use for it: without the doorbell
// all sixteen wake for each, and the host's wake-ups are most of what a frame costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/ipx.h"

namespace machine::detail {

// Whether a datagram as it came off the wire matches one of the wake's patterns.
bool IpxWakeMatches(const IpxWake& wake, const std::uint8_t* data, std::size_t size);

struct IpxDoorbell {
    // A datagram's sender and sequence number as they came (envelope bytes 4 to 13).
    using Key = std::array<std::uint8_t, 10>;
    static constexpr int Kept = 32;

    int Fd = -1;
    IpxWake Installed;   // what the host's filter keeps (Count 0: nothing)
    bool Active = false; // a wait sleeps on the doorbell rather than on the station's socket

    // Sets the filter on `fd` (already bound and in the group) to keep nothing.
    void Attach(int fd);
    void Close();
    // Installs `wake` unless it is the one already there. The caller has read its own
    // socket just before, so what rang for the old patterns is behind it.
    void Install(const IpxWake& wake);
    bool Holds(const IpxWake& wake) const;
    // Reads the rings that came.
    void Drain();
    // A datagram read from the station's own socket.
    void Read(const std::uint8_t* data, std::size_t size);
    // A wait that saw nothing for its whole step: what rang and never came is given up.
    void Forget();
    // The descriptor a wait sleeps on: the doorbell when it is active and no packet that
    // rang is still on its way to the station's own socket.
    int WaitOn(int stationFd) const;

private:
    // The host hands a datagram to the two sockets one after the other, either first: the
    // ones that rang before the station read them, and the ones read before they rang.
    struct Keys {
        Key At[Kept] = {};
        int Count = 0;
        bool Take(const Key& k); // true (and gone) when held
        void Put(const Key& k);  // the oldest makes room
        void Clear() { Count = 0; }
    };
    Keys Rung, ReadFirst;
};

} // namespace machine::detail
