// The players' gamepads: which keys they press in the menus and in a battle, keyboard-only
// screens, and rumble from the battle's own hits and deaths.
#include "battle/io/events.h"
#include "battle/io/input.h"
#include "battle/state/state.h"
#include "battle/steps/damage.h"
#include "fe_fixture.h"
#include "frontend/menus/gamepads.h"
#include "graphics/mouse.h"
#include "machine/pads/pads.h"
#include "services/settings.h"

using machine::PadButton;
using machine::PadControl;

namespace {

// Gives both players known keys and a pad each, with the pad hooks installed and the menus' keys
// on the pads. Pads, hooks and mappings are global and outlive a test, so TearDown has to undo
// them.
class Gamepads : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        // The scan codes stand in the order of the controls Left, Right, Up, A, Down and B, as the
        // rows of the first test show.
        Settings.Keys[1] = {75, 77, 72, 29, 80, 54};
        Settings.Keys[2] = {30, 32, 17, 42, 16, 31};
        machine::Options.NoRumble = false;
        machine::PostPadPresent(1, true);
        machine::PostPadPresent(2, true);
        InstallPadHooks();
        PadsForMenus();
    }
    void TearDown() override {
        machine::PostPadPresent(1, false);
        machine::PostPadPresent(2, false);
        PadsKeyboardOnly();
        // Drops the hooks, so that battles in later tests do not reach the pads.
        BattleEvents = {};
        machine::TakeInEvents();
        FrontendTest::TearDown();
    }
    // Runs no real battle: it sets the kind and the local slot and then calls the hook. The hook
    // comes last because the keys it gives the pads depend on the kind.
    static void StartBattle(std::uint8_t kind) {
        BattleState.GameKind = kind;
        BattleState.LocalSlot = 1;
        BattleEvents.BattleStarts();
    }
};

} // namespace

TEST_F(Gamepads, BattleKeysArePlayersBindingsAndFollowARebinding) {
    struct Row {
        PadControl Control;
        std::uint8_t Player1, Player2;
    };
    // The first six rows repeat Settings.Keys. The shoulders and Start give both players the same
    // fixed keys, and a Make of 0 means that the control presses nothing in a battle.
    const Row rows[] = {
        {PadControl::Left, 75, 30},
        {PadControl::Right, 77, 32},
        {PadControl::Up, 72, 17},
        {PadControl::Down, 80, 16},
        {PadControl::A, 29, 42},
        {PadControl::B, 54, 31},
        {PadControl::LeftShoulder, 19, 19},
        {PadControl::RightShoulder, 20, 20},
        {PadControl::Start, 1, 1},
        {PadControl::X, 0, 0},
        {PadControl::Back, 0, 0},
    };
    StartBattle(TwoPlayersOneKeyboard);
    for (const Row& r : rows) {
        EXPECT_EQ(machine::PadGetKeys(1)[r.Control].Make, r.Player1) << static_cast<int>(r.Control);
        EXPECT_EQ(machine::PadGetKeys(2)[r.Control].Make, r.Player2) << static_cast<int>(r.Control);
    }
    BattleEvents.BattleEnds();
    Settings.Keys[1].Fire = 44; // rebound in the key screens
    // The hooks are not installed again after the change, so the start of a battle has to read
    // Settings.Keys afresh.
    StartBattle(OnePlayer);
    EXPECT_EQ(machine::PadGetKeys(1)[PadControl::A].Make, 44);
    EXPECT_EQ(machine::PadGetKeys(2)[PadControl::A].Make, 0)
        << "the second pad flies only in the keyboard game";
    BattleEvents.BattleEnds();
    EXPECT_EQ(machine::PadGetKeys(1)[PadControl::A].Make, 57) << "back to the menus: a is Space";
    EXPECT_EQ(machine::PadGetKeys(1)[PadControl::B].Make, 1);
    EXPECT_EQ(machine::PadGetKeys(1)[PadControl::Start].Make, 28);
    EXPECT_EQ(machine::PadGetKeys(2)[PadControl::Up].Make, 72);
    // The cursor keys share their make codes with the numeric keypad; the extended flag tells the
    // two apart.
    EXPECT_TRUE(machine::PadGetKeys(2)[PadControl::Up].Extended);
}

TEST_F(Gamepads, PadSteersTheMenuPointerAndPicksWithA) {
    PositionMouse(100, 100);
    machine::PostPadAxis(1, machine::PadAxis::LeftX, 32767); // the stick, as the right arrow
    machine::PostPadButton(1, PadButton::DpUp, true);
    machine::TakeInEvents();
    SteerPointerByKeys();
    // One call moves the pointer 3 pixels on each axis: right from 100 to 103, and up from 100 to
    // 97, since y grows downwards.
    EXPECT_EQ(MouseX, 103);
    EXPECT_EQ(MouseY, 97);
    machine::PostPadAxis(1, machine::PadAxis::LeftX, 0);
    machine::PostPadButton(1, PadButton::DpUp, false);
    FlushKeyboard(); // the arrows' keystrokes, which carry no character
    machine::PostPadButton(1, PadButton::A, true);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), ' ');
    machine::PostPadButton(1, PadButton::A, false);
    machine::PostPadButton(1, PadButton::B, true);
    EXPECT_EQ(ReadKey(), 27);
    machine::PostPadButton(1, PadButton::B, false);
    machine::TakeInEvents();
}

TEST_F(Gamepads, KeyboardOnlyScreensHearNoPad) {
    {
        // Silences the pads for as long as it lives. The buttons are let go inside the block, so
        // that nothing is still held when the menus' keys come back.
        const KeyboardOnlyScreen typing;
        machine::PostPadButton(1, PadButton::A, true);
        machine::PostPadButton(2, PadButton::Start, true);
        EXPECT_FALSE(KeyPressed());
        // 57 is Space, the key A presses in the menus; neither the keystroke queue nor the table
        // of held keys may show it.
        EXPECT_EQ(KeyDown[57], 0);
        machine::PostPadButton(1, PadButton::A, false);
        machine::PostPadButton(2, PadButton::Start, false);
    }
    machine::PostPadButton(2, PadButton::Start, true);
    EXPECT_TRUE(KeyPressed()) << "afterwards the menus' keys again";
    EXPECT_EQ(ReadKey(), 13);
    machine::PostPadButton(2, PadButton::Start, false);
    machine::TakeInEvents();
}

TEST_F(Gamepads, OwnShipHitGivesAShortPulseAndDestroyedALongOne) {
    StartBattle(TwoPlayersOneKeyboard);
    for (int s = 1; s <= 3; ++s) {
        ObjectTable[s] = BattleObject{};
        ObjectTable[s].Class = 1;
        // Health of 100 in each part keeps the first hits from destroying a ship, which would add
        // a second pulse to the count.
        ObjectTable[s].Hull = 100;
        ObjectTable[s].Engine = 100;
        ObjectTable[s].Weapons = 100;
    }
    // The counts may run on from earlier tests, so only the differences are compared.
    const int before1 = machine::PadLastRumble(1).Count, before2 = machine::PadLastRumble(2).Count;
    // The first argument is the slot that is hit, so the pulse belongs to pad 1.
    DamageShip(1, 3, ProjectileDamage); // through the battle's own damage
    machine::PadRumbleRecord r = machine::PadLastRumble(1);
    EXPECT_EQ(r.Count, before1 + 1);
    EXPECT_EQ(r.Ms, HitRumbleMs);
    EXPECT_EQ(r.Low, HitRumbleLow);
    DamageShip(3, 1, ProjectileDamage); // nobody's pad flies slot 3
    EXPECT_EQ(machine::PadLastRumble(1).Count, before1 + 1);
    EXPECT_EQ(machine::PadLastRumble(2).Count, before2);
    // With the other two at 0, one point of weapons is all that keeps slot 2 alive. A single call
    // then gives both pulses, and the record holds the later one, the death's.
    ObjectTable[2].Hull = 0;
    ObjectTable[2].Engine = 0;
    ObjectTable[2].Weapons = 1;
    DamageShip(2, 1, ProjectileDamage); // the last of its weapons: slot 2 starts dying
    r = machine::PadLastRumble(2);
    EXPECT_EQ(r.Count, before2 + 2) << "a hit, then the death";
    EXPECT_EQ(r.Ms, DestroyedRumbleMs);
    StartShipDying(2); // already dying: no second death
    EXPECT_EQ(machine::PadLastRumble(2).Count, before2 + 2);
    // The switch must count at the moment a pulse is due, as the hooks were installed while rumble
    // was still allowed.
    machine::Options.NoRumble = true;
    StartShipDying(1);
    EXPECT_EQ(machine::PadLastRumble(1).Count, before1 + 1) << "--no-rumble";
    machine::Options.NoRumble = false;
    BattleEvents.BattleEnds();
}

// Follows one held button through a message: 'M' from the pad's own slot opens it and releases the
// pad's keys, 13 closes it and presses again what is still held. KeyDown is looked at only after
// TakeInEvents, which brings in the key changes.
TEST_F(Gamepads, PadIsSilentWhileItsPlayerTypesAMessage) {
    StartBattle(SerialCable);
    ObjectTable[1] = BattleObject{};
    ObjectTable[1].Class = 1;
    ObjectTable[1].Controller = LocalPlayer;
    machine::PostPadButton(1, PadButton::DpLeft, true); // held through the whole message
    machine::TakeInEvents();
    ASSERT_EQ(KeyDown[75], 1);
    ApplyLinkedCommand(2, 'M'); // the other player's message: nothing to do with pad 1
    EXPECT_EQ(machine::PadGetKeys(1)[PadControl::LeftShoulder].Make, 19);
    ApplyLinkedCommand(1, 'M');
    machine::TakeInEvents();
    EXPECT_EQ(KeyDown[75], 0) << "the pad let go of its turn";
    // Empties the queue, so that a key seen by KeyPressed below can only come from the shoulder or
    // Start.
    FlushKeyboard();
    machine::PostPadButton(1, PadButton::LeftShoulder, true);
    machine::PostPadButton(1, PadButton::Start, true);
    EXPECT_FALSE(KeyPressed()) << "neither R nor Esc typed into the message";
    // Both are let go before the message ends; still held, they would be pressed again along with
    // the direction.
    machine::PostPadButton(1, PadButton::LeftShoulder, false);
    machine::PostPadButton(1, PadButton::Start, false);
    ApplyLinkedCommand(1, 13); // sent
    machine::TakeInEvents();
    EXPECT_EQ(KeyDown[75], 1) << "the held direction turns again at once";
    FlushKeyboard(); // the turn key's keystroke
    machine::PostPadButton(1, PadButton::LeftShoulder, true);
    EXPECT_EQ(ReadKey(), 'r');
    machine::PostPadButton(1, PadButton::LeftShoulder, false);
    machine::PostPadButton(1, PadButton::DpLeft, false);
    BattleEvents.BattleEnds();
}
