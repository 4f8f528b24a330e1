// Which battles pause, and that a battle that cannot pause leaves every key to the frame: in a
// linked game P is an ordinary typed key and Pause does nothing, for the other players would
// stop too.
#include "battle/view/pause.h"

#include "machine/pc/input.h"
#include "pilot_fixture.h"
#include "services/keyboard.h"

namespace {

class Pause : public SmallBattle {
  protected:
    void SetUp() override {
        SmallBattle::SetUp();
        machine::TakeInEvents();
        machine::KeyboardQueueFlush();
        Settings.Keys[1] = KeyBinding{75, 77, 72, 29, 80, 54};
        Settings.Keys[2] = KeyBinding{30, 32, 17, 42, 31, 16};
    }
    void TearDown() override { machine::KeyboardQueueFlush(); }
    // Queues keystrokes, runs the frame boundary, and gives what is left for the frame.
    static std::vector<machine::Keystroke> Left(std::initializer_list<machine::Keystroke> keys) {
        for (const machine::Keystroke& k : keys) machine::PostKeystroke(k.Char, k.Scan);
        machine::TakeInEvents();
        PauseBattleStarts();
        PauseAtFrameBoundary();
        std::vector<machine::Keystroke> left;
        while (machine::KeyboardQueueCount() > 0) left.push_back(machine::KeyboardQueueRead());
        return left;
    }
};

constexpr machine::Keystroke P{'p', 0x19};
constexpr machine::Keystroke PauseKey{0, machine::PauseScan};
constexpr machine::Keystroke R{'r', 0x13};

TEST_F(Pause, OnlyBattlesOfThisMachineAlonePause) {
    const struct {
        std::uint8_t Kind;
        bool Pausable;
    } cases[] = {{OnePlayer, true},
                 {TwoPlayersOneKeyboard, true},
                 {SerialCable, false},
                 {ModemLine, false},
                 {NetworkGame, false}};
    for (const auto& c : cases) {
        BattleState.GameKind = c.Kind;
        EXPECT_EQ(BattlePausable(), c.Pausable) << int(c.Kind);
    }
}

TEST_F(Pause, ALinkedBattleLeavesPAndPauseToTheFrame) {
    for (const std::uint8_t kind : {SerialCable, ModemLine, NetworkGame}) {
        BattleState.GameKind = kind;
        const auto left = Left({P, PauseKey});
        ASSERT_EQ(left.size(), 2u) << int(kind);
        EXPECT_EQ(left[0].Char, 'p');
        EXPECT_EQ(left[1].Scan, machine::PauseScan);
    }
}

TEST_F(Pause, OtherKeysAndABoundPGoToTheFrame) {
    // A key other than P or Pause first: the frame takes it (and drops the rest, as always).
    auto left = Left({R, P});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Char, 'r');
    // P as player 2's fire key of a one-keyboard battle is that player's, not the pause.
    BattleState.GameKind = TwoPlayersOneKeyboard;
    Settings.Keys[2].Fire = 0x19;
    left = Left({P});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Char, 'p');
}

} // namespace
