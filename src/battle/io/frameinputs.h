// One frame's inputs: for every slot that has a say this frame, its ControlBits and its typed
// key, in the order the frame applies them. Whatever the inputs come from (this machine's
// keyboard, two players on it, the other machine on the serial line, the network ring, a
// demo being played) fills one of these, and one function applies it (ApplyFrameInputs), so
// that a battle comes out the same whichever way its inputs arrived.
#pragma once

#include <cstdint>
#include <vector>

// What one slot gave in one frame.
struct SlotInput {
    std::uint8_t Slot = 0;
    std::uint8_t Bits = 0; // ControlBits
    std::uint8_t Key = 0;  // KeyCode; 0 for none
    // Network: the slot's station fell silent and the others gave it up at this frame; it
    // leaves as if its player had pressed Esc, whatever it was typing.
    bool Gone = false;
    bool operator==(const SlotInput&) const = default;
};

struct FrameInputs {
    std::vector<SlotInput> Inputs;
};

// Where a frame's inputs come from.
class InputSource {
  public:
    virtual ~InputSource() = default;
    // Fills `frame` (empty on entry) with this frame's inputs and sets LastKey, the key typed
    // on this machine. False when there is no frame to give (a played demo has run out): the
    // frame then takes in nothing at all. A link that fails says so in BattleLink (Lost).
    virtual bool Fill(FrameInputs& frame) = 0;
};
