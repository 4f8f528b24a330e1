// Battle input: control bits, the typed key of the frame, target keys, chat lines and Esc in
// every kind of game, and the order in which a linked game applies its players' inputs.
#include "battle/io/input.h"

#include <vector>

#include "machine/pc/input.h"
#include "pilot_fixture.h"
#include "services/keyboard.h"

namespace {

// The table ties each control to its bit through a member pointer, so one loop checks packing and
// unpacking for all six.
TEST(ControlBits, PackAndUnpackEverySingleControl) {
    struct Case {
        bool ControlSet::*control;
        std::uint8_t bit;
    } cases[] = {
        {&ControlSet::TurnLeft, 64}, {&ControlSet::TurnRight, 32}, {&ControlSet::Thrust, 16},
        {&ControlSet::Fire, 8},      {&ControlSet::Reverse, 2},    {&ControlSet::Special, 1},
    };
    for (const Case& c : cases) {
        ControlSet set;
        set.*c.control = true;
        EXPECT_EQ(PackControlBits(set), c.bit);
        const ControlSet back = UnpackControlBits(c.bit);
        // Packing the unpacked set again shows that no other control was raised with it; the
        // member check alone would miss a stray one.
        EXPECT_EQ(PackControlBits(back), c.bit);
        EXPECT_TRUE(back.*c.control);
    }
    // 127 sets bits 0 to 6. Losing the 4 on the way through the set leaves 64 + 32 + 16 + 8 + 2 +
    // 1 = 123.
    EXPECT_EQ(PackControlBits(UnpackControlBits(127)), 123); // bits 2 and 7 carry nothing
    EXPECT_EQ(PackControlBits(UnpackControlBits(4)), 0);
}

// Adds clean input state to the small battle: no link hooks, no waiting keystrokes, no held keys
// and fixed key bindings.
class Input : public SmallBattle {
  protected:
    void SetUp() override {
        SmallBattle::SetUp();
        // The link port is global, so hooks installed by one test would still be called in the
        // next without this reset.
        BattleLink = BattleLinkPort{};
        // Waiting events are taken in before the flush, so that keystrokes left over from earlier
        // are emptied out with the rest.
        machine::TakeInEvents();
        FlushKeyboard();
        for (auto& k : KeyDown) k = 0;
        // The tests hold keys by these numbers: for player 1, 30 turns left, 17 thrusts, 57 fires
        // and 16 is the special; for player 2, 72 thrusts. Change a binding here and those tests
        // must change with it.
        Settings.Keys[1] = KeyBinding{30, 32, 17, 57, 31, 16};
        Settings.Keys[2] = KeyBinding{75, 77, 72, 28, 80, 54};
        // The asteroid and a few objects for the target keys.
        Home(9).Class = 5;
    }
    // Takes the posted keystroke in at once, so it is waiting when the next input step runs. Held
    // controls are set separately, through KeyDown.
    static void Type(std::uint8_t ch) {
        machine::PostKeystroke(ch, 0);
        machine::TakeInEvents();
    }
};

TEST_F(Input, OnlyTheFirstTypedKeyOfAFrameCounts) {
    Ship(1, 1, 5000, 5000, LocalPlayer);
    BattleState.GameKind = SerialCable;
    Ship(2, 2, 5000, 6000, EnemyHuman);
    Type('m');
    // Both keys are typed before the first input step. Were 'x' kept for the second frame, it
    // would land in the chat line that 'm' opened, so the empty line below proves it was dropped.
    Type('x');
    ReadControlsAndCommands();
    EXPECT_EQ(BattleState.LastKey, 'm');
    EXPECT_TRUE(BattleState.ChatOpen[1]);
    ReadControlsAndCommands(); // the 'x' was discarded with the first frame
    EXPECT_EQ(BattleState.LastKey, 0);
    EXPECT_EQ(BattleState.ChatLine[1], "");
}

TEST_F(Input, LocalKeysFlyTheLocalSlotAndPlayerTwoFliesSlotTwoOnOneKeyboard) {
    BattleState.GameKind = TwoPlayersOneKeyboard;
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 2, 5000, 6000, EnemyHuman);
    KeyDown[57] = 1; // player 1 fire
    KeyDown[16] = 1; // player 1 special
    KeyDown[72] = 1; // player 2 forward
    ReadControlsAndCommands();
    EXPECT_EQ(PackControlBits(ObjectTable[1].Controls), BitFire | BitSpecial);
    EXPECT_EQ(PackControlBits(ObjectTable[2].Controls), BitThrust);
    // KeyDown holds a state, not an event: the special is still held in the second frame, and only
    // fire goes away.
    KeyDown[57] = 0;
    ReadControlsAndCommands();
    EXPECT_EQ(PackControlBits(ObjectTable[1].Controls), BitSpecial);
}

TEST_F(Input, OnlyEscCountsOnOneKeyboardAndEndsItForBoth) {
    BattleState.GameKind = TwoPlayersOneKeyboard;
    Ship(1, 1, 5000, 5000, LocalPlayer).Target = 2;
    Ship(2, 2, 5000, 6000, EnemyHuman).Target = 1;
    // None of these keys may act here. With the asteroid in entry 25, an obeyed 't' would move
    // slot 1's target on from 2.
    for (int k : {int('R'), int('t'), int('m')}) {
        Type(static_cast<std::uint8_t>(k));
        ReadControlsAndCommands();
    }
    EXPECT_EQ(ObjectTable[1].Target, 2);
    EXPECT_FALSE(BattleState.ChatOpen[1]);
    Type(27);
    ReadControlsAndCommands();
    for (int s : {1, 2}) {
        EXPECT_EQ(ObjectTable[s].DeathTimer, 30);
        EXPECT_EQ(ObjectTable[s].Hull + ObjectTable[s].Engine + ObjectTable[s].Weapons, 0);
    }
}

TEST_F(Input, EscInEveryKindOfGame) {
    struct Case {
        std::uint8_t kind;
        bool homeworldDies;
        bool leavesTheRing;
    } cases[] = {
        {OnePlayer, true, false},
        {SerialCable, true, false},
        {ModemLine, true, false},
        {NetworkGame, false, true}, // the homeworld stays on every station alike
    };
    for (const Case& c : cases) {
        // The Esc of the case before left slot 1 dying or absent, so each kind of game needs a
        // fresh battle.
        SetUp();
        BattleState.GameKind = c.kind;
        Ship(1, 2, 5000, 5000, LocalPlayer);
        Ship(2, 4, 6000, 5000, c.kind == OnePlayer ? HostilePilot : EnemyHuman);
        // This is entry 18, the homeworld that goes down with slot 1's ship everywhere but in a
        // network game, where its hull must stay at 100.
        BattleObject& home = Home(2, AlliedHuman);
        Type(27);
        ReadControlsAndCommands();
        const BattleObject& s = ObjectTable[1];
        EXPECT_EQ(s.DeathTimer, 30) << "game kind " << int(c.kind);
        EXPECT_EQ(s.Hull + s.Engine + s.Weapons, 0) << "game kind " << int(c.kind);
        EXPECT_EQ(home.DeathTimer, c.homeworldDies ? 30 : 0) << "game kind " << int(c.kind);
        EXPECT_EQ(home.Hull, c.homeworldDies ? 0 : 100) << "game kind " << int(c.kind);
        EXPECT_EQ(s.Controller == Absent, c.leavesTheRing) << "game kind " << int(c.kind);
        EXPECT_EQ(ObjectTable[2].DeathTimer, 0) << "game kind " << int(c.kind);
    }
}

TEST_F(Input, OnePlayerTargetKeys) {
    Ship(1, 1, 5000, 5000, LocalPlayer).Target = 0;
    Ship(2, 5, 5000, 5050, AlliedPilot); // nearest, but an ally
    Ship(3, 4, 5000, 5300, HostilePilot);
    Ship(5, 4, 5000, 5200, HostilePilot);
    Home(3, HostilePilot).X = 5000; // a hostile homeworld, nearest of all hostiles
    ObjectTable[19].Y = 5100;
    // The search reads stored distances, so measure after the last object is placed. From slot 1
    // they are 50 to the ally, 100 to homeworld 19, 200 to slot 5 and 300 to slot 3.
    Measure();
    ApplyOnePlayerCommand('r');
    EXPECT_EQ(ObjectTable[1].Target, 19);
    // The distances are not measured again: entry 19 still has the shortest hostile one and must
    // be passed over because its class is 0.
    ObjectTable[19].Class = 0;
    ApplyOnePlayerCommand('R');
    EXPECT_EQ(ObjectTable[1].Target, 5);

    // "T" walks upward, skips empty entries and slot 1, and wraps from 25 to 1.
    const int walk[] = {25, 2, 3, 5, 25};
    // The walk starts at 5. Unlike "R" it takes allies and the asteroid too: 25, then past slot 1
    // to 2, 3, over the empty 4 to 5, and 25 again.
    for (int expected : walk) {
        ApplyOnePlayerCommand(expected == 2 ? 'T' : 't');
        EXPECT_EQ(ObjectTable[1].Target, expected);
    }
}

TEST_F(Input, OnePlayerRFindingNoHostileClearsTheTarget) {
    // The asteroid can be a target but is not hostile, so "R" must set 0 here rather than leave 25
    // standing.
    Ship(1, 1, 5000, 5000, LocalPlayer).Target = 25;
    Measure();
    ApplyOnePlayerCommand('R');
    EXPECT_EQ(ObjectTable[1].Target, 0);
}

TEST_F(Input, ChatEditing) {
    BattleState.GameKind = NetworkGame;
    Ship(3, 1, 5000, 5000, EnemyHuman).Target = 1;
    ApplyLinkedCommand(3, 'M');
    ASSERT_TRUE(BattleState.ChatOpen[3]);
    // The first backspace meets an empty line and does nothing. Then 'R', 't' and Esc are stored
    // as text, 'M' is added and erased by the second backspace, and 'x' makes four characters.
    for (int k : {8, int('R'), int('t'), 27, int('M'), 8, int('x')})
        ApplyLinkedCommand(3, static_cast<std::uint8_t>(k));
    EXPECT_EQ(BattleState.ChatLine[3], std::string("Rt\x1bx"));
    EXPECT_EQ(ObjectTable[3].Target, 1); // no command obeyed while typing
    EXPECT_EQ(ObjectTable[3].DeathTimer, 0);
    ApplyLinkedCommand(3, 0); // no key this frame
    EXPECT_EQ(BattleState.ChatLine[3].size(), 4u);
    // Enter closes the chat and moves the line to the shared message, with its sender and a
    // display time of 100.
    ApplyLinkedCommand(3, 13);
    EXPECT_FALSE(BattleState.ChatOpen[3]);
    EXPECT_EQ(BattleState.MessageLine, std::string("Rt\x1bx"));
    EXPECT_EQ(BattleState.MessageSender, 3);
    EXPECT_EQ(BattleState.MessageTimer, 100);
    ApplyLinkedCommand(3, 'm'); // a new chat starts empty
    EXPECT_EQ(BattleState.ChatLine[3], "");
}

TEST_F(Input, ChatLineStopsAt255Characters) {
    BattleState.GameKind = SerialCable;
    Ship(1, 1, 5000, 5000, LocalPlayer);
    ApplyLinkedCommand(1, 'm');
    // Once 255 characters are in, the other 45 are dropped and the line keeps its length.
    for (int i = 0; i < 300; ++i) ApplyLinkedCommand(1, 'a');
    EXPECT_EQ(BattleState.ChatLine[1].size(), 255u);
}

TEST_F(Input, LinkedRGoesBySidesInNetworkGames) {
    BattleState.GameKind = NetworkGame;
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 5, 5000, 5010, AlliedHuman); // side 1 like slot 1
    Ship(3, 2, 5000, 5300, EnemyHuman);
    Ship(4, 3, 5000, 5200, AlliedPilot); // allied by controller, but of another side
    Measure();
    // Slot 2 at distance 10 is skipped for its side. Slot 4 at 200 beats slot 3 at 300; a choice
    // by controller would have skipped slot 4 and given 3.
    ApplyLinkedCommand(1, 'r');
    EXPECT_EQ(ObjectTable[1].Target, 4);
}

TEST_F(Input, LinkedRInSerialGamesIsTheSameOnBothStations) {
    // The same battle as seen by the station of player 1 and by that of player 2: slot 1
    // pressing "R" must get the same target on both.
    int targets[2] = {};
    for (int station = 1; station <= 2; ++station) {
        SetUp();
        BattleState.GameKind = ModemLine;
        BattleState.LocalSlot = static_cast<std::uint8_t>(station);
        // Controllers are relative to the station, so they swap between the two passes while
        // positions stay the same. From slot 1, homeworld 18 is 400 away, the asteroid 500 and
        // ship 2 600.
        Ship(1, 1, 5000, 5000, station == 1 ? LocalPlayer : EnemyHuman);
        Ship(2, 2, 5000, 5600, station == 2 ? LocalPlayer : EnemyHuman);
        Home(2, station == 2 ? AlliedHuman : EnemyHuman).X = 5000;
        ObjectTable[18].Y = 5400;
        ObjectTable[25].X = 5000;
        ObjectTable[25].Y = 5500;
        Measure();
        ApplyLinkedCommand(1, 'R');
        targets[station - 1] = ObjectTable[1].Target;
    }
    // The fixed value matters: equality alone would also hold if both stations found nothing and
    // gave 0.
    EXPECT_EQ(targets[0], 18);
    EXPECT_EQ(targets[1], targets[0]);
}

// A fake link: what the other stations send, and who spoke in which order.
struct FakeLink {
    static inline std::uint8_t OtherBits = 0, OtherKey = 0;
    static inline std::vector<int> Speakers;
    static inline std::vector<std::vector<int>> Members; // the ring's members at each broadcast
    static inline std::uint8_t SentBits = 0, SentKey = 0;
    static void Exchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits,
                         std::uint8_t& otherKey) {
        SentBits = bits;
        SentKey = key;
        otherBits = OtherBits;
        otherKey = OtherKey;
    }
    static void Ring(const RingSlots& members, int speaker, std::uint8_t first, std::uint8_t second,
                     std::uint8_t& f, std::uint8_t& g) {
        Speakers.push_back(speaker);
        Members.emplace_back();
        for (int s = 1; s <= ShipSlots; ++s)
            if (members[s]) Members.back().push_back(s);
        if (speaker == BattleState.LocalSlot) {
            f = first;
            g = second;
        } else {
            f = OtherBits;
            g = OtherKey;
        }
    }
};

TEST_F(Input, SerialFrameSendsOwnInputsAndAppliesBothKeysInSlotOrder) {
    BattleState.GameKind = SerialCable;
    BattleState.LocalSlot = 2;
    BattleLink.Exchange = FakeLink::Exchange;
    FakeLink::OtherBits = BitTurnLeft | BitFire;
    FakeLink::OtherKey = 'm';
    Ship(1, 1, 5000, 5000, EnemyHuman);
    Ship(2, 2, 5000, 5600, LocalPlayer);
    KeyDown[17] = 1; // forward
    Type('m');
    ReadControlsAndCommands();
    EXPECT_EQ(FakeLink::SentBits, BitThrust);
    EXPECT_EQ(FakeLink::SentKey, 'm');
    // Different bits on the two sides show that neither input ended up in the wrong slot.
    EXPECT_EQ(PackControlBits(ObjectTable[1].Controls), BitTurnLeft | BitFire);
    EXPECT_EQ(PackControlBits(ObjectTable[2].Controls), BitThrust);
    EXPECT_TRUE(BattleState.ChatOpen[1]);
    EXPECT_TRUE(BattleState.ChatOpen[2]);
}

TEST_F(Input, NetworkRingVisitsMembersInOrderAndEscLeavesAtOnce) {
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 3;
    BattleLink.Ring = FakeLink::Ring;
    FakeLink::Speakers.clear();
    FakeLink::OtherBits = BitReverse;
    FakeLink::OtherKey = 27; // every other player presses Esc this frame
    Ship(1, 1, 5000, 5000, EnemyHuman);
    Ship(2, 5, 5000, 5100, AlliedPilot); // a computer ship: not in the ring
    Ship(3, 2, 5000, 5200, LocalPlayer);
    Ship(5, 3, 5000, 5300, AlliedHuman);
    KeyDown[30] = 1;
    ReadControlsAndCommands();
    // The gap at slot 4 and the computer ship in slot 2 are passed over, while the local slot
    // takes its turn in slot order.
    EXPECT_EQ(FakeLink::Speakers, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(ObjectTable[1].Controller, Absent);
    EXPECT_EQ(ObjectTable[5].Controller, Absent);
    EXPECT_EQ(ObjectTable[3].Controller, LocalPlayer);
    EXPECT_EQ(PackControlBits(ObjectTable[3].Controls), BitTurnLeft);
    // A player who left holds no control any more, whatever his last frame carried.
    EXPECT_EQ(PackControlBits(ObjectTable[1].Controls), 0);
    // Cleared so that the second frame's speakers are seen alone.
    FakeLink::Speakers.clear();
    ReadControlsAndCommands();
    EXPECT_EQ(FakeLink::Speakers, (std::vector<int>{3})); // the two who left are out of the ring
}

// The ring's later broadcasts of a frame go round without a player whose Esc came earlier in
// it; an Esc typed into an open message line is only a character.
TEST_F(Input, AnEscLeavesTheRingForTheRestOfItsFrame) {
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 3;
    BattleLink.Ring = FakeLink::Ring;
    FakeLink::Speakers.clear();
    FakeLink::Members.clear();
    FakeLink::OtherKey = 27;
    Ship(1, 1, 5000, 5000, EnemyHuman);
    Ship(3, 2, 5000, 5200, LocalPlayer);
    Ship(5, 3, 5000, 5300, AlliedHuman);
    Ship(7, 4, 5000, 5400, EnemyHuman);
    BattleState.ChatOpen[5] = true;
    ReadControlsAndCommands();
    EXPECT_EQ(FakeLink::Speakers, (std::vector<int>{1, 3, 5, 7}));
    const std::vector<std::vector<int>> members{{1, 3, 5, 7}, {3, 5, 7}, {3, 5, 7}, {3, 5, 7}};
    EXPECT_EQ(FakeLink::Members, members);
    EXPECT_EQ(ObjectTable[1].Controller, Absent);
    EXPECT_EQ(ObjectTable[5].Controller, AlliedHuman);
    EXPECT_EQ(BattleState.ChatLine[5], std::string(1, '\x1b'));
    EXPECT_EQ(ObjectTable[7].Controller, Absent);
}

// A player who left only watches: his keys fly nothing, on his station as on the others, so
// all of them keep the same state.
TEST_F(Input, AWatchingPlayersKeysFlyNothing) {
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 2;
    BattleLink.Ring = FakeLink::Ring;
    FakeLink::Speakers.clear();
    FakeLink::OtherBits = 0;
    FakeLink::OtherKey = 0;
    Ship(1, 1, 5000, 5000, EnemyHuman);
    Ship(2, 2, 5000, 5100, Absent).DeathTimer = 10;
    KeyDown[57] = 1; // fire
    KeyDown[17] = 1; // forward
    ReadControlsAndCommands();
    EXPECT_EQ(FakeLink::Speakers, (std::vector<int>{1}));
    EXPECT_EQ(PackControlBits(ObjectTable[2].Controls), 0);
}

TEST_F(Input, LinkedGameWithoutALinkRunsAsIfTheOthersWereIdle) {
    BattleState.GameKind = NetworkGame;
    BattleState.LocalSlot = 1;
    Ship(1, 1, 5000, 5000, LocalPlayer);
    // Fire starts out held, so the test can tell controls cleared by the frame from controls
    // merely left untouched.
    Ship(2, 2, 5000, 5100, EnemyHuman).Controls.Fire = true;
    KeyDown[57] = 1;
    ReadControlsAndCommands();
    EXPECT_TRUE(ObjectTable[1].Controls.Fire);
    EXPECT_FALSE(ObjectTable[2].Controls.Fire);
}

} // namespace
