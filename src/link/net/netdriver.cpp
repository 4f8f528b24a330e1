#include "link/net/netdriver.h"

#include <cstring>
#include <random>

#include "machine/pc/console.h"
#include "machine/runtime/runerror.h"

std::uint16_t GameSocket = DefaultGameSocket;
bool NetworkReady = false;
std::uint8_t OwnAddress[10] = {};

IpxServiceCalls MachineIpxService() {
    return {machine::IpxInstalled,      machine::IpxGetAddress,     machine::IpxOpenSocket,
            machine::IpxCloseSocket,    machine::IpxSendPacket,     machine::IpxReceivePacket,
            machine::IpxPacketWaiting,  machine::IpxDiscardWaiting, machine::IpxWaitPacket,
            machine::IpxLastPacketGame, machine::IpxKeepToGame,     machine::IpxSendNote,
            machine::IpxReceiveNote};
}

IpxServiceCalls IpxService = MachineIpxService();

namespace {

constexpr int HeaderBytes = 30;

// The socket the service holds for us, which may differ from GameSocket once the player has
// typed a new number.
std::uint16_t OpenedSocket = 0;

// The send slot: its header is filled once per join; only the three data bytes change.
std::uint8_t SendSlot[machine::IpxPacketBytes] = {};

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v);
}

void PrepareSendSlot() {
    std::memset(SendSlot, 0, sizeof SendSlot);
    Put16(SendSlot + 0, 0xFFFF); // no checksum
    Put16(SendSlot + 2, machine::IpxPacketBytes);
    SendSlot[4] = 0; // transport control: the driver counts hops here
    SendSlot[5] = 0; // packet type
    std::memcpy(SendSlot + 6, OwnAddress, 4);
    std::memset(SendSlot + 10, 0xFF, 6); // every node: a broadcast
    Put16(SendSlot + 16, GameSocket);
    std::memcpy(SendSlot + 18, OwnAddress, 10);
    Put16(SendSlot + 28, GameSocket);
}

bool OpenGameSocket() {
    std::uint16_t socket = GameSocket;
    if (IpxService.OpenSocket(socket) != 0) return false;
    GameSocket = socket; // 0 asked for a free one
    OpenedSocket = socket;
    return true;
}

} // namespace

void IpxStartup() {
    if (!IpxService.Installed()) {
        machine::ConsoleWriteLine("ERROR WHILE INITIALIZING IPX!");
        machine::Halt(1);
    }
    IpxService.GetAddress(OwnAddress);
}

bool NetLinkSetup() {
    if (!NetworkReady) {
        IpxStartup();
        if (!OpenGameSocket()) return false;
    } else if (GameSocket != OpenedSocket) {
        // The player typed another number since the last game: that is the one to listen on.
        IpxService.CloseSocket(OpenedSocket);
        NetworkReady = false;
        if (!OpenGameSocket()) return false;
    }
    NetworkReady = true;
    PrepareSendSlot();
    // What an earlier game left unread would be taken for this one's messages.
    IpxService.DiscardWaiting();
    return true;
}

void BuildNetPacket(std::uint8_t packet[machine::IpxPacketBytes], std::uint8_t token, std::uint8_t value1,
                    std::uint8_t value2) {
    std::memcpy(packet, SendSlot, HeaderBytes);
    packet[30] = token;
    packet[31] = value1;
    packet[32] = value2;
}

void SendNetMessage(std::uint8_t token, std::uint8_t value1, std::uint8_t value2) {
    // The service has finished with a packet when its send returns, so the slot is free.
    BuildNetPacket(SendSlot, token, value1, value2);
    IpxService.Send(SendSlot);
}

bool PollNetArrival(NetArrival& arrival) {
    std::uint8_t packet[machine::IpxPacketBytes];
    if (!IpxService.Receive(packet)) return false;
    arrival.Message = {packet[30], packet[31], packet[32]};
    std::memcpy(arrival.Node, packet + 22, 6);
    arrival.Game = IpxService.LastGame();
    return true;
}

LinkMessage PollNetMessage() {
    NetArrival a;
    return PollNetArrival(a) ? a.Message : LinkMessage{};
}

bool NetMessageWaiting() {
    return IpxService.Waiting();
}

void WaitNetMessage(std::uint64_t untilMicros) {
    IpxService.Wait(untilMicros);
}

void CloseNetLink() {
    if (!NetworkReady) return;
    IpxService.CloseSocket(OpenedSocket);
    NetworkReady = false;
}

std::uint32_t DrawGameNumber() {
    std::random_device source;
    std::uint32_t n = 0;
    while (n == 0) n = source() & ~machine::IpxRoundBits; // its first round
    return n;
}

namespace {
std::uint32_t Kept = 0;
}

void KeepToGame(std::uint32_t game) {
    Kept = game;
    IpxService.KeepToGame(game);
}

std::uint32_t KeptGame() {
    return Kept;
}

void SendNetNote(const std::uint8_t* data, std::size_t size) {
    if (IpxService.SendNote) IpxService.SendNote(data, size);
}

bool PollNetNote(machine::IpxNote& note) {
    return IpxService.ReceiveNote && IpxService.ReceiveNote(note);
}

std::uint64_t NetPacketsDropped() {
    return machine::IpxPacketsDropped();
}
