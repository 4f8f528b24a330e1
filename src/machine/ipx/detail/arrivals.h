// What a station of the IPX stand-in keeps of what it hears: which packets it has already
// taken from each sender (a packet sent once may arrive by two paths) and the packets that
// wait for the game, in order of arrival. Fixed tables: nothing is allocated per packet.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace machine::detail {

// Remembers, per sender, which packets came: for each of two streams of its sequence numbers,
// the highest seen and which of the 512 before it came. A packet far ahead of what a sender
// sent so far starts a second stream instead of moving the first: a stranger who sends one
// real station's address with a number far ahead must not make that station's own packets
// look old. Of the two, the stream used last stays when a third begins. A packet older than
// every stream's window counts as heard: on one segment nothing arrives that late. The 64
// senders heard last are kept; a sender pushed out starts afresh.
class IpxDuplicateFilter {
  public:
    static constexpr int Senders = 64;
    static constexpr int Streams = 2;
    // How far back a stream remembers. A station that reads late (a watcher that fell behind
    // the ring, a busy machine) meets a hole and the sender's next few hundred packets in one
    // go, and the answer that fills the hole comes after them all; it must still be new. The
    // senders keep as many of their packets for answering (IpxSentHistory::Room).
    static constexpr int Window = 512;
    // True the first time (sender, sequence) is offered.
    bool FirstTime(const std::uint8_t sender[6], std::uint32_t sequence);
    void Clear();

  private:
    struct Stream {
        bool Used = false;
        std::uint32_t Highest = 0;
        std::bitset<Window> Seen; // bit k: Highest - k was seen
        std::uint64_t LastHeard = 0;
    };
    struct Entry {
        bool Used = false;
        std::uint8_t Id[6] = {};
        Stream Streams[IpxDuplicateFilter::Streams];
        std::uint64_t LastHeard = 0;
    };
    Entry Table[Senders];
    std::uint64_t Clock = 0;
};

// The packets waiting for the game, oldest first. When it is full the newest is dropped and
// counted: the older ones are what the game is working through. The stand-in reads from the
// host only while there is room for what it reads and for all it holds behind holes, so
// nothing it took is dropped here; the rest waits in the host's buffer.
class IpxArrivalQueue {
  public:
    static constexpr int Room = 8192 + 64;
    bool Push(const std::uint8_t packet[33], std::uint32_t game = 0); // false: full, dropped
    bool Pop(std::uint8_t packet[33], std::uint32_t* game = nullptr); // false: empty; `game`: its game
    // Drops what waits of games other than `game` (IpxGameAdmits), keeping the order.
    void KeepToGame(std::uint32_t game);
    int Count() const { return Used; }
    std::uint64_t Dropped() const { return Lost; }
    void Clear() { Head = Used = 0; }

  private:
    std::uint8_t Slots[Room][33] = {};
    std::uint32_t Games[Room] = {};
    int Head = 0;
    int Used = 0;
    std::uint64_t Lost = 0;
};

} // namespace machine::detail
