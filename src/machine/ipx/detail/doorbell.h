// The stand-in's doorbells. Every packet goes out with two rings, the envelope alone, to the
// bell groups of the packet's first data byte: the "now" ring before the packet, the "after"
// ring once the packet has gone to everyone. A waiting station that wants only a few first
// bytes sleeps on sockets in those bell groups, so the host wakes it for what it waits for,
// before it is busy handing the packet to the other stations, and for nothing else; an
// "after" bell wakes a station to read what has piled up while the packet it waits for is
// still a hop or two away. Everything is still read from the station's own socket, in order
// of arrival; a ring only says when that is worth doing. On a ring of sixteen every packet
// goes to every station while one of them has use for it: without doorbells all sixteen wake
// for each, and wake-ups are most of what a frame costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/ipx/ipx.h"

struct pollfd;

namespace machine::detail {

// The bell groups of first data byte `token`: 239.255.135.token ("now") and 239.255.136.token
// ("after"), scoped as the game's group.
constexpr std::uint32_t IpxBellGroup(std::uint8_t token, bool after) {
    return (after ? 0xEFFF8800u : 0xEFFF8700u) | token;
}

// Whether a datagram as it came off the wire (envelope first) starts with one of the tokens
// the wake waits for.
bool IpxWakeMatches(const IpxWake& wake, const std::uint8_t* data, std::size_t size);

struct IpxDoorbell {
    // A datagram's sender and sequence number as they came (envelope bytes 4 to 13).
    using Key = std::array<std::uint8_t, 10>;
    static constexpr int Kept = 32;
    // Opens a socket in bell group `group` on the station's port and interfaces: -1 when the
    // host refuses it or it would not hear all that the station hears.
    using OpenBell = int (*)(std::uint32_t group);

    // Bells stay open once opened (a few at most), so that a station whose wake changes from
    // one wait to the next opens nothing: only the bells of the current wake are watched,
    // and a bell nobody watches wakes nobody.
    static constexpr int MaxOpen = 2 * IpxWake::MaxTokens;
    int Fds[MaxOpen] = {};
    std::uint32_t Groups[MaxOpen] = {};
    bool Watched[MaxOpen] = {};
    int OpenCount = 0;
    bool Active = false; // a wait sleeps on the bells rather than on the station's socket

    // Makes doorbells possible (no bell open yet); nullptr: none, every packet wakes.
    void Attach(OpenBell open);
    void Close();
    bool Usable() const { return Open != nullptr; }
    // Watches the bells of `wake` (opening those not open yet) and no others, unless they
    // are the ones already watched. The caller has read its own socket just before, so what
    // rang for the old tokens is behind it. A bell the host refuses ends the doorbells.
    void Install(const IpxWake& wake);
    bool Holds(const IpxWake& wake) const;
    // Reads the rings that came.
    void Drain();
    // A datagram read from the station's own socket.
    void Read(const std::uint8_t* data, std::size_t size);
    // A wait that saw nothing for its whole step: what rang and never came is given up.
    void Forget();
    // What a wait sleeps on, written to `out` (room for MaxOpen): the watched bells when
    // they are active and no packet that rang is still on its way to the station's own
    // socket, else the station's socket alone. Their count.
    int WaitOn(int stationFd, pollfd* out) const;

  private:
    OpenBell Open = nullptr;
    // A "now" ring and its packet come by two sockets, either first: the ones that rang
    // before the station read them, and the ones read before they rang. Kept for every open
    // "now" bell, watched or not, so that a bell that comes to be watched owes exactly what
    // is still on its way.
    struct Entry {
        Key Of{};
        std::uint8_t Token = 0;
    };
    struct Keys {
        Entry At[Kept] = {};
        int Count = 0;
        bool Take(const Key& k);  // true (and gone) when held
        void Put(const Entry& e); // the oldest makes room
        void Drop(std::uint8_t token);
        void Clear() { Count = 0; }
    };
    Keys Rung, ReadFirst;
    void CloseBells();
    int Find(std::uint32_t group) const;  // -1 when not open
    bool Watch(std::uint32_t group);      // false when the host refused the bell
    bool Pairs(std::uint8_t token) const; // an open "now" bell
    bool Owed() const;                    // a watched token rang and is not read yet
};

} // namespace machine::detail
