// The IPX network driver: one socket, this station's address, one send slot, and the two
// operations the network protocol needs: broadcast one three-byte message to every station
// of the segment (this one included) and take the next one that arrived.
//
// The driver under it is the machine's IPX service; the calls go through one small table so
// that tests can put a segment of their own making underneath.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/ipx/ipx.h"

// What crosses the network: whose turn it is and two values.
struct LinkMessage {
    std::uint8_t Token = 0;
    std::uint8_t Value1 = 0;
    std::uint8_t Value2 = 0;
    bool operator==(const LinkMessage&) const = default;
};

// A message as it arrived, with the node address of the station that sent it (the protocol
// itself never looks at senders; only the join's tie-breaks do) and the number of the game it
// belongs to (0: its sender has none yet).
struct NetArrival {
    LinkMessage Message;
    std::uint8_t Node[6] = {};
    std::uint32_t Game = 0;
};

constexpr std::uint16_t DefaultGameSocket = 34460;

// The socket number the game uses; the network menu sets it.
extern std::uint16_t GameSocket;
// True once the driver was found and a socket opened.
extern bool NetworkReady;
// This station's network number (4 bytes) and node address (6 bytes).
extern std::uint8_t OwnAddress[10];

// The IPX service under the driver.
struct IpxServiceCalls {
    bool (*Installed)();
    void (*GetAddress)(std::uint8_t address[10]);
    std::uint8_t (*OpenSocket)(std::uint16_t& socket);
    void (*CloseSocket)(std::uint16_t socket);
    void (*Send)(const std::uint8_t packet[machine::IpxPacketBytes]);
    bool (*Receive)(std::uint8_t packet[machine::IpxPacketBytes]);
    bool (*Waiting)();
    void (*DiscardWaiting)();
    void (*Wait)(std::uint64_t untilMicros);
    std::uint32_t (*LastGame)();
    void (*KeepToGame)(std::uint32_t game);
    void (*SendNote)(const std::uint8_t* data, std::size_t size) = nullptr;
    bool (*ReceiveNote)(machine::IpxNote& note) = nullptr;
};
// The machine's own service unless a test put another in its place.
extern IpxServiceCalls IpxService;
IpxServiceCalls MachineIpxService();

// The installation check and the own address. Without a driver: the message on the text
// console and the end of the program (cleanly, through the fatal-error reporter).
void IpxStartup();

// At the start of every join: finds the driver and opens the socket the first time (and
// opens the new number, closing the old one, when the player changed it since); prepares the
// send slot and throws away whatever an earlier game left unread. False when the socket
// cannot be opened.
bool NetLinkSetup();

// Broadcasts one message on GameSocket.
void SendNetMessage(std::uint8_t token, std::uint8_t value1, std::uint8_t value2);
// The oldest message not yet taken; (0, 0, 0) when nothing has arrived. Never waits.
LinkMessage PollNetMessage();
// The same with the sender; false when nothing has arrived.
bool PollNetArrival(NetArrival& arrival);
// Whether a message waits.
bool NetMessageWaiting();
// Blocks (without spinning) until a message arrives or the machine's clock (TimeMicros)
// reaches `untilMicros`.
void WaitNetMessage(std::uint64_t untilMicros);

// The 33 bytes of the packet that SendNetMessage sends for (t, a, b): the header as the IPX
// standard has it (high byte first), then the message.
void BuildNetPacket(std::uint8_t packet[machine::IpxPacketBytes], std::uint8_t token, std::uint8_t value1,
                    std::uint8_t value2);

// A new game's number, drawn by its player 1: never 0, which means none, and in its first
// round (machine::IpxRoundBits clear).
std::uint32_t DrawGameNumber();
// This station belongs to game `game` from now on (0: to none, as at the start of a join):
// its messages carry the number, and other games' messages no longer reach it.
void KeepToGame(std::uint32_t game);
// The game (and round) this station keeps to now.
std::uint32_t KeptGame();

// A note of the game's own beside its messages (1 .. machine::IpxNoteMost bytes), to every
// station; and the oldest one that came, with its sender (false when none waits).
void SendNetNote(const std::uint8_t* data, std::size_t size);
bool PollNetNote(machine::IpxNote& note);

// Packets the machine threw away because its receive queue was full, since the program began.
std::uint64_t NetPacketsDropped();

// Program end: closes the socket if one is open.
void CloseNetLink();
