// Notes: short datagrams of the stand-in's own that stations of one game send each other
// beside the game's packets, for what the game's own messages have no room for (agreeing on a
// station that left, comparing the battle's state). A note is sent once to every station; it
// is neither numbered nor sent again, so whoever sends one repeats it until it is answered.
//
//   offset  size  field
//        0     4  magic "IPXn"
//        4     6  sender's node address (first byte: bit 1 set, bit 0 clear)
//       10     4  game number, high byte first
//       14     2  the socket, high byte first
//       16     1  length of what follows, 1 .. IpxNoteMost
//       17     n  the note
//
// Pure functions and a fixed queue: no socket, no clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/ipx/ipx.h"

namespace machine::detail {

constexpr std::size_t IpxNoteHeadBytes = 17;
constexpr std::size_t IpxNoteDatagramMost = IpxNoteHeadBytes + IpxNoteMost;

// Writes the datagram of a note of `size` bytes (1 .. IpxNoteMost) into `out`; its length.
std::size_t IpxSealNote(const std::uint8_t sender[6], std::uint32_t game, std::uint16_t socket,
                        const std::uint8_t* note, std::size_t size, std::uint8_t* out);

// True for a note of ours on `socket`: the magic, a sender of our kind, a length between 1
// and IpxNoteMost that is exactly what follows.
bool IpxOpenNote(const std::uint8_t* data, std::size_t size, std::uint16_t socket, IpxNote& out);

// The notes that wait for the game, oldest first; when full the newest is dropped (notes are
// repeated by their senders).
class IpxNoteQueue {
  public:
    static constexpr int Room = 64;
    bool Push(const IpxNote& note);
    bool Pop(IpxNote& note);
    int Count() const { return Used; }
    void Clear() { Head = Used = 0; }

  private:
    IpxNote Slots[Room];
    int Head = 0;
    int Used = 0;
};

} // namespace machine::detail
