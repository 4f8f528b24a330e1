// The internet mode's messages: what the stations and the hub (player 1's station, or a server
// with no player of its own) say to each other over the machine's hub link (ENet). Pure bytes
// in and out, for the fuzzer and the tests; whoever reads a message has only these functions
// between it and the bytes.
//
// Every station connects to the hub, carrying HubHello as the connection's hello; a hub of
// another version closes the connection with HubRefusal::WrongVersion. The join:
//
//   hub -> station   challenge  'C' salt (16), nonce (16), flags (bit 0: a password is asked)
//   station -> hub   join       'J' class, name record (21), computer ships, proof (32)
//   hub -> station   welcome    'W' slot
//   hub -> all       found      'F' slot                        a player has joined
//   hub -> all       left       'E' slot                        a player left the join
//   station -> hub   close      'X'                             player 1 closes the roster
//   hub -> all       roster     'R' count, computer ships, draw, delay, count x (class, name record)
//   station -> hub   ready      'Y'                             set up, waiting for the start
//   hub -> all       go         'G'                             frame 1 starts now
//
// The battle (frames counted from 1; a station sends frame f + delay's inputs in frame f):
//
//   station -> hub   inputs     'I' first (4), count, count x (bits, key)     unreliable
//   hub -> station   sets       'S' lead (2, signed), first (4), count, count x set   unreliable
//                    set:       delay, present (2), gone (2), one (bits, key) for each present
//                               slot in slot order; bit s - 1 of present or gone is slot s
//   station -> hub   hash       'H' frame (4), hash (8)
//   hub -> all       hash       'H' slot, frame (4), hash (8)                 who sent it
//
// Numbers high byte first. The unreliable messages each carry everything the other side may
// not have yet (inputs from the frame after the newest set the station holds, sets from the
// frame after the newest the station has acknowledged by its inputs), so a lost one costs
// nothing but its own time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hub {

// Carried with every connection: "DRV" and the wire's version.
constexpr std::uint32_t HubHello = 0x44525601;
constexpr std::uint16_t HubDefaultPort = 34460;
constexpr int HubPlayersMost = 16;
// In a battle either side gives the other up after this long without an answer (the link
// pings every HubBattlePingMillis): a station that fell silent leaves the game, a hub that
// did ends it with LINK LOST.
constexpr std::uint32_t HubBattleDropMillis = 2000;
constexpr std::uint32_t HubBattlePingMillis = 100;

// Why a connection was closed (the ENet disconnect's reason).
enum class HubRefusal : std::uint32_t {
    None = 0,
    WrongVersion = 1,  // the hello was not HubHello
    Full = 2,          // the game has its sixteen players
    Started = 3,       // the roster is closed: the game has started
    WrongPassword = 4, // the proof did not match the hub's word
    BadMessage = 5,    // a message that made no sense or came out of turn
    HubClosed = 6,     // the hub is shutting down
    Left = 7,          // the station's player left (Esc)
    TooSlow = 8,       // connected but never joined in time
};

enum class HubKind : std::uint8_t {
    Challenge = 'C',
    Join = 'J',
    Welcome = 'W',
    Found = 'F',
    JoinLeft = 'E',
    Close = 'X',
    Roster = 'R',
    Ready = 'Y',
    Go = 'G',
    Inputs = 'I',
    Sets = 'S',
    Hash = 'H',
};

constexpr std::size_t HubSaltBytes = 16;
constexpr std::size_t HubNonceBytes = 16;
constexpr std::size_t HubProofBytes = 32;
// Inputs and sets carried by one message at most.
constexpr std::size_t HubInputsMost = 32;
constexpr std::size_t HubSetsMost = 16;

struct HubPlayer {
    std::uint8_t Class = 0;                // 1..9
    std::array<std::uint8_t, 21> Name{};   // a name record (link/namerecord.h)
    bool operator==(const HubPlayer&) const = default;
};

struct HubInput {
    std::uint8_t Bits = 0; // ControlBits
    std::uint8_t Key = 0;  // KeyCode, 0 for none
    bool operator==(const HubInput&) const = default;
};

// One frame's inputs as the hub hands them out.
struct HubSet {
    std::uint8_t Delay = 0;   // the delay in force from the frame after this one
    std::uint16_t Present = 0;
    std::uint16_t Gone = 0;   // stations given up at this frame (never also present)
    std::array<HubInput, HubPlayersMost> Slot{}; // index s - 1; only present slots travel
    bool operator==(const HubSet&) const = default;
};

struct HubMessage {
    HubKind Kind = HubKind::Go;
    // challenge
    std::array<std::uint8_t, HubSaltBytes> Salt{};
    std::array<std::uint8_t, HubNonceBytes> Nonce{};
    bool PasswordAsked = false;
    // join
    HubPlayer Player;
    std::uint8_t ComputerShips = 0; // join: the station's setting; roster: player 1's (0..2)
    std::array<std::uint8_t, HubProofBytes> Proof{};
    // welcome, found, left, hash (hub -> all)
    std::uint8_t SlotNumber = 0; // 1..16
    // roster
    std::vector<HubPlayer> Players; // slots 1..count, 1..16 of them
    std::uint8_t Draw = 0;          // the shared draw of the battle's set-up
    std::uint8_t Delay = 0;         // the first frames' delay
    // inputs, sets
    std::uint32_t First = 0;        // the frame of the first input or set, from 1
    std::vector<HubInput> Inputs;   // inputs: 1..HubInputsMost
    std::vector<HubSet> Sets;       // sets: 1..HubSetsMost
    std::int16_t Lead = 0;          // sets: how far ahead of the last station's this station's
                                    // inputs reach the hub, in tenths of a millisecond
    // hash
    std::uint32_t Frame = 0;
    std::uint64_t Hash = 0;
    bool operator==(const HubMessage&) const = default;
};

// Which way a message goes: the same letter means different things on the two sides (hash).
enum class HubDirection { ToHub, ToStation };

// The message's bytes. Fields that its kind does not carry are ignored; counts past the most a
// message carries are cut.
std::vector<std::uint8_t> EncodeHubMessage(const HubMessage& m, HubDirection way);
// False for anything that is not one whole message of a kind that goes `way`, with slots
// 1..16, classes 1..9, computer ships 0..2, counts within their bounds, a set's gone and present
// apart, and frames from 1 on. Fields the kind does not carry are left as a default message has them.
bool DecodeHubMessage(const std::uint8_t* data, std::size_t size, HubDirection way, HubMessage& m);

} // namespace hub
