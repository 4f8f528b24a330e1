// What a datagram costs on this host before the IPX stand-in adds anything: the floor that
// the benchmarks compare the stand-in and the network game's ring with. Not used by the game.
#pragma once

#include <cstdint>

namespace machine {

enum class UdpPath {
    LoopbackUnicast,   // 127.0.0.1 to 127.0.0.1, one receiver
    GroupLoopback,     // the stand-in's multicast group on the loopback, loop-back on
    GroupInterface,    // the group through the first interface that is up, other than the loopback
    BroadcastInterface // that interface's broadcast address instead of the group
};

// Median one-way time in microseconds of a small datagram over `path`, from `samples`
// exchanges on UDP port `port` (and the one above it). Across threads: one thread sends and
// another, asleep in poll, answers, and half the round trip counts; that is what a hop from
// one station to the next costs. In one thread: the time from the send until the datagram
// can be read on the receiving socket. Negative when the path is not there (no interface).
double MeasureUdpHopMicros(UdpPath path, bool acrossThreads, int samples, std::uint16_t port);

} // namespace machine
