// Frame step 3: controls of the human-flown slots, and the one typed key of each player.
#include "battle/io/input.h"

#include "battle/io/events.h"
#include "battle/io/inputsources.h"
#include "battle/steps/damage.h"
#include "battle/steps/targeting.h"
#include "services/keyboard.h"

BattleLinkPort BattleLink;

namespace {

constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::size_t ChatLimit = 255;
// "NAME left the game" stays up about three seconds.
constexpr std::uint8_t GivenUpMessageFrames = 210;

bool IsLetter(std::uint8_t key, char upper) {
    return key == upper || key == upper + ('a' - 'A');
}

// "T": the next object after the current target, from 25 round to 1, that has a class and
// is not the slot itself. The asteroid is always there, so it finds one in practice; with
// none at all the slot is left without a target rather than searching for ever.
void StepTarget(int slot) {
    BattleObject& ship = ObjectTable[slot];
    int t = ship.Target;
    for (int tries = 0; tries < Objects; ++tries) {
        t = t >= Objects ? 1 : t + 1;
        if (ObjectTable[t].Class != 0 && t != slot) {
            ship.Target = static_cast<std::uint8_t>(t);
            return;
        }
    }
    ship.Target = 0;
}

// "R" in linked games: the nearest object that opposes the slot. Network games oppose by the
// classes' sides; serial and modem games by the view of the slot's own station, where every
// other object is against it. Either way every station computes the same target.
void ChooseNearestOpponent(int slot) {
    ObjectTable[slot].Target = NearestWhere(
        slot, 1, Objects, [](int self, int j) { return ObjectTable[j].Class != 0 && Opposes(self, j); });
}

void ChatKey(int slot, std::uint8_t key) {
    std::string& line = BattleState.ChatLine[slot];
    if (key == KeyEnter) {
        BattleState.ChatOpen[slot] = false;
        NoteChatTyping(slot, false);
        BattleState.MessageLine = line;
        BattleState.MessageSender = static_cast<std::uint8_t>(slot);
        BattleState.MessageTimer = 100;
    } else if (key == KeyBackspace) {
        if (!line.empty()) line.pop_back();
    } else if (line.size() < ChatLimit) {
        line.push_back(static_cast<char>(key));
    }
}

} // namespace

std::uint8_t PackControlBits(const ControlSet& c) {
    return static_cast<std::uint8_t>((c.TurnLeft ? BitTurnLeft : 0) | (c.TurnRight ? BitTurnRight : 0) |
                                     (c.Thrust ? BitThrust : 0) | (c.Fire ? BitFire : 0) |
                                     (c.Reverse ? BitReverse : 0) | (c.Special ? BitSpecial : 0));
}

ControlSet UnpackControlBits(std::uint8_t bits) {
    ControlSet c;
    c.TurnLeft = (bits & BitTurnLeft) != 0;
    c.TurnRight = (bits & BitTurnRight) != 0;
    c.Thrust = (bits & BitThrust) != 0;
    c.Fire = (bits & BitFire) != 0;
    c.Reverse = (bits & BitReverse) != 0;
    c.Special = (bits & BitSpecial) != 0;
    return c;
}

ControlSet ControlsFromKeys(const KeyBinding& keys) {
    ControlSet c;
    c.TurnLeft = KeyDown[keys.AntiClockwise] != 0;
    c.TurnRight = KeyDown[keys.Clockwise] != 0;
    c.Thrust = KeyDown[keys.Forward] != 0;
    c.Fire = KeyDown[keys.Fire] != 0;
    c.Reverse = KeyDown[keys.Reverse] != 0;
    c.Special = KeyDown[keys.Special] != 0;
    return c;
}

void StartShipDying(int slot) {
    BattleObject& ship = ObjectTable[slot];
    const bool wasAlive = ship.DeathTimer == 0;
    ship.Hull = 0;
    ship.Weapons = 0;
    ship.Engine = 0;
    ship.DeathTimer = 30;
    if (wasAlive) NoteShipDestroyed(slot);
}

void StartHomeworldDying(int slot) {
    const std::uint8_t c = ObjectTable[slot].Class;
    if (c == 0) return; // a slot without a ship has no homeworld to give up
    BattleObject& home = ObjectTable[HomeworldBase + ShipClassTable[c].Homeworld];
    home.Hull = 0;
    home.DeathTimer = 30;
}

void ApplyOnePlayerCommand(std::uint8_t key) {
    BattleObject& ship = ObjectTable[1];
    if (IsLetter(key, 'R')) {
        ship.Target = NearestWhere(1, 1, Objects, [](int, int j) {
            return ObjectTable[j].Class != 0 && ObjectTable[j].Controller == HostilePilot;
        });
        PlayEffect(4);
    } else if (IsLetter(key, 'T')) {
        StepTarget(1);
        PlayEffect(4);
    } else if (key == KeyEsc) {
        // Abandoning a level costs the player's homeworld too, when it is on the map.
        StartHomeworldDying(1);
        StartShipDying(1);
    }
}

bool ObeyedEsc(int slot, std::uint8_t key) {
    return key == KeyEsc && !BattleState.ChatOpen[slot];
}

void ApplyLinkedCommand(int slot, std::uint8_t key) {
    if (key == 0) return;
    if (ObeyedEsc(slot, key)) {
        if (BattleState.GameKind == NetworkGame) {
            // Out of the battle and out of the ring on every station. The homeworld stays
            // on every station, so that all of them go on computing the same battle, and the
            // slot holds no control any more.
            StartShipDying(slot);
            ObjectTable[slot].Controller = Absent;
            ObjectTable[slot].Controls = ControlSet{};
        } else {
            // The homeworld goes too, so the player is not reborn.
            StartHomeworldDying(slot);
            StartShipDying(slot);
        }
        return;
    }
    if (BattleState.ChatOpen[slot]) {
        ChatKey(slot, key);
        return;
    }
    if (IsLetter(key, 'M')) {
        BattleState.ChatLine[slot].clear();
        BattleState.ChatOpen[slot] = true;
        NoteChatTyping(slot, true);
    } else if (IsLetter(key, 'R')) {
        ChooseNearestOpponent(slot);
        PlayEffect(4);
    } else if (IsLetter(key, 'T')) {
        StepTarget(slot);
        PlayEffect(4);
    }
}

void StationGivenUp(int slot) {
    std::string name = ObjectTable[slot].Name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    BattleState.ChatOpen[slot] = false;
    NoteChatTyping(slot, false);
    ApplyLinkedCommand(slot, KeyEsc);
    SetMessage(name + " left the game", 0, GivenUpMessageFrames);
}

void ApplyFrameInputs(const FrameInputs& frame) {
    for (const SlotInput& in : frame.Inputs) {
        if (in.Gone) {
            StationGivenUp(in.Slot);
            continue;
        }
        ObjectTable[in.Slot].Controls = UnpackControlBits(in.Bits);
        switch (BattleState.GameKind) {
        case OnePlayer:
            if (in.Slot == 1) ApplyOnePlayerCommand(in.Key);
            break;
        case TwoPlayersOneKeyboard:
            // Esc ends the battle for both players; no other typed key does anything.
            if (in.Slot == 1 && in.Key == KeyEsc) {
                StartShipDying(1);
                StartShipDying(2);
            }
            break;
        default: ApplyLinkedCommand(in.Slot, in.Key); break;
        }
    }
}

void ReadControlsAndCommands() {
    FrameInputs frame;
    if (LiveInputSource().Fill(frame)) ApplyFrameInputs(frame);
}
