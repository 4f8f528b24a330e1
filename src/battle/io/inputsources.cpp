#include "battle/io/inputsources.h"

#include <algorithm>

#include "battle/io/input.h"
#include "battle/net/netbattle.h"
#include "battle/state/state.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

constexpr std::uint8_t KeyEsc = 27;

// A player's six keys as they are held now.
std::uint8_t HeldBits(int player) {
    return PackControlBits(ControlsFromKeys(Settings.Keys[player]));
}

bool IsShipSlot(int slot) {
    return slot >= 1 && slot <= ShipSlots;
}

std::uint8_t Slot(int slot) {
    return static_cast<std::uint8_t>(slot);
}

class OnePlayerKeyboard final : public InputSource {
  public:
    bool Fill(FrameInputs& frame) override {
        const std::uint8_t bits = HeldBits(1);
        frame.Inputs.push_back({1, bits, TakeTypedKey()});
        return true;
    }
};

// Player 2's keys fly slot 2; the typed key is the keyboard's, and comes with slot 1.
class SharedKeyboard final : public InputSource {
  public:
    bool Fill(FrameInputs& frame) override {
        const std::uint8_t bits = HeldBits(1);
        const std::uint8_t key = TakeTypedKey();
        frame.Inputs.push_back({1, bits, key});
        frame.Inputs.push_back({2, HeldBits(2), 0});
        return true;
    }
};

// Serial cable and modem: this machine's controls and key for the other machine's; slot 1's
// inputs first on both machines.
class SerialExchange final : public InputSource {
  public:
    bool Fill(FrameInputs& frame) override {
        const int local = BattleState.LocalSlot;
        const std::uint8_t bits = HeldBits(1);
        const std::uint8_t key = TakeTypedKey();
        if (local != 1 && local != 2) return true;
        std::uint8_t otherBits = 0;
        std::uint8_t otherKey = 0;
        if (BattleLink.Exchange) BattleLink.Exchange(bits, key, otherBits, otherKey);
        frame.Inputs.push_back({Slot(local), bits, key});
        frame.Inputs.push_back({Slot(3 - local), otherBits, otherKey});
        std::sort(frame.Inputs.begin(), frame.Inputs.end(),
                  [](const SlotInput& a, const SlotInput& b) { return a.Slot < b.Slot; });
        return true;
    }
};

// Network: one ring broadcast for each player in the ring, in slot order, each speaker giving
// its controls and key to every station. An Esc takes its player out of the ring for the rest
// of the frame, so the broadcasts after it go round without him. A station the others gave up
// is out of the whole frame, and leaves in its place in the order. When a station leaves while
// the frame is gathered, the frame starts again without it (or comes whole from the others).
class NetworkRing final : public InputSource {
  public:
    std::uint32_t Frame = 0;

    bool Fill(FrameInputs& frame) override {
        const int local = BattleState.LocalSlot;
        const std::uint8_t bits = IsShipSlot(local) ? HeldBits(1) : 0;
        const std::uint8_t key = TakeTypedKey();
        // A player no longer in the ring only watches: Esc stops that; nobody waits for him.
        if (IsShipSlot(local) && !InRing(local) && key == KeyEsc) BattleLink.Left = true;
        ++Frame;
        do {
            BattleLink.Regather = false;
            frame.Inputs.clear();
            Gather(frame, bits, key);
        } while (BattleLink.Regather && !BattleLink.Lost);
        if (BattleLink.RingGathered) BattleLink.RingGathered(Frame, frame);
        return true;
    }

  private:
    void Gather(FrameInputs& frame, std::uint8_t bits, std::uint8_t key) {
        const int local = BattleState.LocalSlot;
        RingSlots members = SlotsInRing();
        const std::uint16_t gone = BattleLink.RingFrameStarts ? BattleLink.RingFrameStarts(Frame, members) : 0;
        if (BattleLink.RingSettled && BattleLink.RingSettled(Frame, frame)) return;
        RingSlots leaving{};
        for (int j = 1; j <= ShipSlots; ++j)
            if (members[j] && (gone >> (j - 1) & 1)) {
                leaving[j] = true;
                members[j] = false;
            }
        for (int j = 1; j <= ShipSlots; ++j) {
            if (leaving[j]) {
                frame.Inputs.push_back({Slot(j), 0, 0, true});
                continue;
            }
            if (!members[j]) continue;
            std::uint8_t first = 0;
            std::uint8_t second = 0;
            if (BattleLink.Ring) {
                BattleLink.Ring(members, j, bits, key, first, second);
                if (BattleLink.Regather) return;
            } else if (j == local) {
                first = bits;
                second = key;
            }
            frame.Inputs.push_back({Slot(j), first, second});
            if (ObeyedEsc(j, second)) members[j] = false;
        }
    }
};

NetworkRing Ring;

// A kind of game that takes in nothing but the typed key.
class NoInputs final : public InputSource {
  public:
    bool Fill(FrameInputs&) override {
        TakeTypedKey();
        return true;
    }
};

} // namespace

std::uint8_t OwnControlBits() {
    return HeldBits(1);
}

std::uint8_t TakeTypedKey() {
    BattleState.LastKey = 0;
    if (KeyPressed()) {
        BattleState.LastKey = ReadKey();
        FlushKeyboard();
    }
    return BattleState.LastKey;
}

void StartLiveInputs() {
    Ring.Frame = 0;
}

InputSource& LiveInputSource() {
    static OnePlayerKeyboard onePlayer;
    static SharedKeyboard sharedKeyboard;
    static SerialExchange serial;
    static NoInputs none;
    switch (BattleState.GameKind) {
    case OnePlayer: return onePlayer;
    case TwoPlayersOneKeyboard: return sharedKeyboard;
    case SerialCable:
    case ModemLine: return serial;
    case NetworkGame: return BattleLink.Source != nullptr ? *BattleLink.Source : Ring;
    default: return none;
    }
}
