// The IPX driver under the game: a datagram service on the local network segment that
// delivers every packet sent on the game's socket to every station listening on it, the
// sender included. It is carried over UDP (see the README); packets that arrive are kept in
// order of arrival, 8256 of them, until the game takes them (what does not fit waits in the
// host).
//
// Packets are the game's 33 bytes: the 30-byte IPX header (fields high byte first) and the
// three data bytes. The machine fills the length field and keeps the rest as the game wrote
// it; a received packet is handed over with the sender's header as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace machine {

constexpr int IpxPacketBytes = 33;

// Checks an --ipx value (lan, lan:ADDRESS with ADDRESS an address of one of this machine's
// interfaces, peers:HOST[:PORT],... whose hosts resolve, off) before anything starts: false
// with the reason in `message`.
bool IpxCheckOption(const std::string& value, std::string& message);

// Installation check (multiplex interrupt 2Fh, AX = 7A00h): false when the options have no
// IPX driver (--ipx off) or the host has no network interface to carry it.
bool IpxInstalled();

// Service 9: network number (4 bytes, always 0: "this network") then node address (6
// bytes). The node is this instance's own random id, locally administered, so two instances
// on one host differ.
void IpxGetAddress(std::uint8_t address[10]);

// Service 0: opens `socket` (0 asks for a free one, stored back). 0 success, 0xFF already
// open, 0xFE socket table full (no more than one socket is offered) or the host refused it
// (one line on standard error says why).
std::uint8_t IpxOpenSocket(std::uint16_t& socket);
// Service 1. A socket that is not open is ignored.
void IpxCloseSocket(std::uint16_t socket);

// Service 3: sends one packet on the open socket to every station (returns at once; the
// send has completed when it returns). Without an open socket nothing is sent.
void IpxSendPacket(const std::uint8_t packet[IpxPacketBytes]);

// Hands over the oldest packet received on the open socket, taking in what has arrived
// first when none is kept yet: false when none waits.
bool IpxReceivePacket(std::uint8_t packet[IpxPacketBytes]);
// Whether a packet waits (takes in first when none is kept yet).
bool IpxPacketWaiting();
// Throws away every packet waiting (a new join starts clean).
void IpxDiscardWaiting();
// The game number of the packet IpxReceivePacket handed over last (0: its sender had none).
std::uint32_t IpxLastPacketGame();
// From now on this station's packets carry `game` and it takes only packets of that game and
// unnumbered ones (stations still looking for a game); what waits of other games is dropped.
// 0 keeps to no game: everything is taken, and packets go out unnumbered. A game number's low
// byte counts the game's rounds (a game goes on in a new round when a station left it): the
// other three name the game, and every round of it is taken, for the game to tell apart.
void IpxKeepToGame(std::uint32_t game);
constexpr std::uint32_t IpxRoundBits = 0xFFu;

// Notes: a few bytes of the game's own beside its packets, to every station of the game
// (and to stations of no game yet). Not numbered and not sent again: a sender repeats a note
// until it sees it answered. Notes of other games, and the station's own, are not taken.
constexpr std::size_t IpxNoteMost = 120;
struct IpxNote {
    std::uint8_t Sender[6] = {}; // the sender's node address
    std::uint32_t Game = 0;      // the game number it carried (its round included)
    std::uint8_t Size = 0;
    std::uint8_t Data[IpxNoteMost] = {};
};
// Sends a note of 1 .. IpxNoteMost bytes on the open socket, numbered with the kept game.
void IpxSendNote(const std::uint8_t* data, std::size_t size);
// The oldest note not yet taken; false when none waits.
bool IpxReceiveNote(IpxNote& note);

// Packets that arrived while the queue was full, and were dropped, since the start.
std::uint64_t IpxPacketsDropped();

// Blocks without spinning until a packet (or a note) arrives or the machine time `untilMicros`
// (TimeMicros) is reached; window events are taken in meanwhile. Packets come from other
// programs that run in real time, so where the clock is virtual (headless) the wait is real
// time too: it lasts at most the span to the deadline, and the virtual clock then moves on
// by the real time waited.
void IpxWaitPacket(std::uint64_t untilMicros);

} // namespace machine
