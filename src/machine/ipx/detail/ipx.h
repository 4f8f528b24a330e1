// The IPX stand-in, by its parts: the driver the game calls (ipx.h, ipx.cpp), what travels in
// one datagram (envelope.h), what a station keeps of what it hears (arrivals.h), which of the
// host's interfaces carry it (interfaces.h), the stations it sends to without multicast
// (peers.h) and the doorbells that wake a waiting station (doorbell.h). All but ipx.h are the machine's own.
//
// Inside the IPX stand-in: what the machine, the tests and the fuzzer reach beyond the
// driver's own services. Nothing outside src/machine, tests and fuzz includes this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine::detail {

// The group every station joins, 239.255.134.156: administratively scoped, so no router
// passes it on, and sent with a time-to-live of 1 so it never leaves the segment.
constexpr std::uint32_t IpxGroup = 0xEFFF869Cu;

// Closes the socket (machine stop, and every way out of the program). Safe more than once.
void IpxStop();

// Makes this process a new station: a new node address, sequence from the start, nothing
// heard or waiting, no socket. What a forked test child calls before it plays.
void IpxNewInstance();

// The receive path without the socket: one datagram as it came off the wire is checked,
// sorted from duplicates and from other games and queued (when a socket is open, for its
// number). True when it is one of ours (the envelope opened), whether queued or not.
bool IpxTakeDatagram(const std::uint8_t* data, std::size_t size);

// Takes in what has arrived and answers what others ask for, as the driver does in the
// background while the game is busy elsewhere (part of every intake of the machine's events).
void IpxIntake();

} // namespace machine::detail
