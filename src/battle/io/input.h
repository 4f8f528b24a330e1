// Frame step 3: the controls of every human-flown slot and the keys the players typed
// (chat lines, target keys, Esc). In linked games each station sends its player's controls
// and typed key to the others and every station applies the same inputs to the same slots
// in the same order.
#pragma once

#include <cstdint>

#include "battle/io/frameinputs.h"
#include "battle/net/netbattle.h"
#include "battle/net/prediction.h"
#include "battle/state/state.h"
#include "services/settings.h"

// Bits of ControlBits, the six controls of one slot in one byte.
constexpr std::uint8_t BitTurnLeft = 64;
constexpr std::uint8_t BitTurnRight = 32;
constexpr std::uint8_t BitThrust = 16;
constexpr std::uint8_t BitFire = 8;
constexpr std::uint8_t BitReverse = 2;
constexpr std::uint8_t BitSpecial = 1;

std::uint8_t PackControlBits(const ControlSet& controls);
ControlSet UnpackControlBits(std::uint8_t bits);

// The six controls as the key-down table holds a player's bound keys now.
ControlSet ControlsFromKeys(const KeyBinding& keys);

// What the link supplies for a battle frame. With nothing plugged in, a linked game runs
// as if the other players held no key and typed nothing (and the ring hands every speaker
// but this station zeros).
struct BattleLinkPort {
    // Serial and modem: send own ControlBits and KeyCode, then receive the other's.
    void (*Exchange)(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits,
                     std::uint8_t& otherKey) = nullptr;
    // Network: one ring broadcast with the given speaker among the given members; every
    // station ends up with the speaker's two values.
    void (*Ring)(const RingSlots& members, int speaker, std::uint8_t first, std::uint8_t second,
                 std::uint8_t& resultFirst, std::uint8_t& resultSecond) = nullptr;
    // Set by the link when the other side fell silent for the link time-out: the battle ends
    // after the frame in progress, with no winner; the driver says "LINK LOST".
    bool Lost = false;
    // Network: while this station waits on purpose (the battle's "press any key" screen), the
    // link tells the others that it is still there.
    void (*Idle)() = nullptr;
    // Network: set when this station's player, no longer in the battle (his ship gone or
    // left with Esc), presses Esc again to stop watching it.
    bool Left = false;
    // Network: set when a value received at set-up made no sense; no battle is run and the
    // driver says "Can't find network or network error".
    bool Refused = false;
    // Network, before each frame's broadcasts (frames counted from 1 in each battle) among
    // `members`: the slots whose stations the others gave up at this frame (bit s - 1).
    std::uint16_t (*RingFrameStarts)(std::uint32_t frame, const RingSlots& members) = nullptr;
    // Network: true, with the frame's inputs, when this station was still gathering a frame
    // that the others had gathered before a station left: it takes theirs.
    bool (*RingSettled)(std::uint32_t frame, FrameInputs& inputs) = nullptr;
    // Network: the frame's inputs once gathered, before they are applied.
    void (*RingGathered)(std::uint32_t frame, const FrameInputs& inputs) = nullptr;
    // Network: set by Ring when a station left during the frame: what the frame gathered is
    // void and it is gathered again.
    bool Regather = false;
    // Live battles (never a played demo): before the first frame, and after each frame's last
    // step, before its trace line is written.
    void (*LiveBattleStarts)() = nullptr;
    void (*LiveFrameEnds)() = nullptr;
    // Network: set when the stations' states were found to differ at this checkpoint frame:
    // the battle ends after the frame in progress, and the driver says "OUT OF STEP".
    std::uint32_t OutOfStepAt = 0;
    // Network over a hub: where each frame's inputs come from instead of the ring (its own
    // inputs read as the ring's are, OwnControlBits and TakeTypedKey).
    InputSource* Source = nullptr;
    // Network over a hub: the shared draw of the set-up (0..255), -1 for none. With the
    // separate hostile force, its homeworld is then the (draw mod free)-th free one, counting
    // from homeworld 1, on every station alike.
    int SharedDraw = -1;
    // Network over a hub: the battle runs ahead of the confirmed frames (prediction.h); the
    // Source then fills the present frame, PredictedPresent().
    const FramePrediction* Predict = nullptr;
};
extern BattleLinkPort BattleLink;

// Frame step 3 from this machine's keyboard and link (no demo): the inputs of the frame from
// the source of the game's kind, applied.
void ReadControlsAndCommands();

// Applies one frame's inputs in their order: each slot's controls, then its key by the
// commands of the game's kind. In a two-player game on one keyboard the keyboard's typed key
// comes with slot 1.
void ApplyFrameInputs(const FrameInputs& frame);

// A network slot whose station the others gave up: out of the battle and the ring as by Esc,
// its message line closed, and "NAME left the game" on the screen.
void StationGivenUp(int slot);

// Whether `key` applied to `slot` is an Esc that is obeyed rather than typed into the slot's
// open message line. In a network game it takes the slot out of the ring there and then.
bool ObeyedEsc(int slot, std::uint8_t key);

// A key typed for slot 1 in a one-player game.
void ApplyOnePlayerCommand(std::uint8_t key);

// A key typed for slot J in a serial, modem or network game (the network variant by
// GameKind). Key 0 does nothing.
void ApplyLinkedCommand(int slot, std::uint8_t key);

// Starts the dying sequence of a ship slot (all three values 0, 30 frames to go).
void StartShipDying(int slot);

// Starts the death of the homeworld of the slot's class, when it is on the map.
void StartHomeworldDying(int slot);
