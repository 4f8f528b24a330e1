// A network battle as every station must see it: opponents counted by side, the end of the
// battle on the same frame everywhere, a player who left, the shared hash and the shared draw.
#include "battle/net/netbattle.h"

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/setup/setup.h"
#include "battle/state/statehash.h"
#include "battle/steps/damage.h"
#include "machine/pc/input.h"
#include "pilot_fixture.h"
#include "services/keyboard.h"

namespace {

class NetBattle : public SmallBattle {
  protected:
    void SetUp() override {
        SmallBattle::SetUp();
        BattleLink = BattleLinkPort{};
        BattleState.GameKind = NetworkGame;
        machine::TakeInEvents();
        FlushKeyboard();
    }
    void TearDown() override { BattleLink = BattleLinkPort{}; }
    // Removal: a ship at the end of its dying sequence with no homeworld to be reborn at.
    static void Remove(int slot) {
        BattleObject& s = ObjectTable[slot];
        s.Hull = s.Engine = s.Weapons = 0;
        s.DeathTimer = 1;
        ShipDeathStep(slot);
        ASSERT_EQ(s.Class, 0);
    }
};

// Stations 1 (side 1) and 2 (side 1) fight 3 (side 2), on station 1.
TEST_F(NetBattle, AnAlliedPlayerLostIsNoOpponentBeaten) {
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 5, 5000, 5100, AlliedHuman);
    Ship(3, 2, 5000, 5200, EnemyHuman);
    BattleState.EnemiesLeft = 1;
    NoteBattleSides();
    Remove(2);
    EXPECT_EQ(BattleState.EnemiesLeft, 1);
    EXPECT_TRUE(BattleContinues()); // 1 still has 3 to beat
    Remove(3);
    EXPECT_EQ(BattleState.EnemiesLeft, 0);
    EXPECT_FALSE(BattleContinues());
}

TEST_F(NetBattle, AnOpponentWhoLeftWithEscIsOneBeaten) {
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 2, 5000, 5100, EnemyHuman);
    BattleState.EnemiesLeft = 1;
    NoteBattleSides();
    ApplyLinkedCommand(2, 27);
    EXPECT_EQ(ObjectTable[2].Controller, Absent);
    EXPECT_TRUE(BattleContinues()); // still dying
    for (int f = 0; f < 30; ++f) ShipDeathStep(2);
    EXPECT_EQ(ObjectTable[2].Class, 0);
    EXPECT_EQ(BattleState.EnemiesLeft, 0);
    EXPECT_FALSE(BattleContinues());
}

// The same battle from each station's view: every station ends after the same frame.
TEST_F(NetBattle, EveryStationEndsTheBattleAfterTheSameFrame) {
    const std::uint8_t classes[4] = {1, 5, 2, 3}; // sides 1, 1, 2, 3
    for (int local = 1; local <= 4; ++local) {
        for (BattleObject& o : ObjectTable) o = BattleObject{};
        BattleState.LocalSlot = static_cast<std::uint8_t>(local);
        BattleState.EnemiesLeft = 0;
        for (int s = 1; s <= 4; ++s) {
            const bool same = ShipClassTable[classes[s - 1]].Side == ShipClassTable[classes[local - 1]].Side;
            Ship(s, classes[s - 1], 5000, 5000 + 100 * s,
                 s == local ? LocalPlayer
                 : same     ? AlliedHuman
                            : EnemyHuman);
            if (!same) ++BattleState.EnemiesLeft;
        }
        NoteBattleSides();
        std::vector<bool> goesOn;
        for (int gone : {4, 1, 3}) {
            Remove(gone); // 4 goes, then 1 (station 1 now only watches), then 3: 2 is left
            goesOn.push_back(BattleContinues());
        }
        EXPECT_EQ(goesOn, (std::vector<bool>{true, true, false})) << "station " << local;
        // The watching station's side won too; the others lost.
        EXPECT_EQ(BattleState.EnemiesLeft == 0, local <= 2) << "station " << local;
    }
}

TEST_F(NetBattle, ASideWithNoOpponentFightsUntilItsPlayersLeave) {
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 5, 5000, 5100, AlliedHuman);
    NoteBattleSides();
    EXPECT_TRUE(BattleContinues());
    ApplyLinkedCommand(1, 27);
    EXPECT_TRUE(BattleContinues());
    ApplyLinkedCommand(2, 27);
    EXPECT_FALSE(BattleContinues()); // nobody left in the ring
}

std::vector<int> Spoken;
void CountingRing(const RingSlots&, int speaker, std::uint8_t, std::uint8_t, std::uint8_t& f,
                  std::uint8_t& s) {
    Spoken.push_back(speaker);
    f = 0;
    s = 0;
}

TEST_F(NetBattle, APlayerOutOfTheRingListensAndCanStopWatching) {
    Ship(1, 1, 5000, 5000, Absent); // left earlier with Esc; ship still dying
    ObjectTable[1].DeathTimer = 20;
    Ship(2, 2, 5000, 5100, EnemyHuman);
    Ship(3, 3, 5000, 5200, EnemyHuman);
    BattleState.LocalSlot = 1;
    BattleLink.Ring = CountingRing;
    NoteBattleSides();
    Spoken.clear();
    ReadControlsAndCommands();
    EXPECT_EQ(Spoken, (std::vector<int>{2, 3})); // it follows both broadcasts
    EXPECT_FALSE(BattleLink.Left);
    machine::PostKeystroke(27, 1);
    machine::TakeInEvents();
    ReadControlsAndCommands();
    EXPECT_TRUE(BattleLink.Left);
    EXPECT_FALSE(BattleContinues());
}

TEST_F(NetBattle, TheSharedHashLeavesOutWhatEachStationHoldsForItself) {
    Ship(1, 1, 5000, 5000, LocalPlayer);
    Ship(2, 2, 5000, 5100, EnemyHuman);
    Ship(3, 3, 5000, 5200, HostilePilot);
    const std::uint64_t one = SharedStateHash();
    const std::uint64_t full = StateHash();
    // Station 2's view of the same battle.
    ObjectTable[1].Controller = EnemyHuman;
    ObjectTable[2].Controller = LocalPlayer;
    ObjectTable[3].Controller = AlliedPilot;
    BattleState.LocalSlot = 2;
    BattleState.EnemiesLeft = 7;
    BattleState.CameraX = 1234;
    BattleState.Zoom = 4;
    BattleState.LastKey = 'q';
    EXPECT_EQ(SharedStateHash(), one);
    EXPECT_NE(StateHash(), full);
    // What decides the battle still counts: a player who left, a ship moved.
    ObjectTable[2].Controller = Absent;
    EXPECT_NE(SharedStateHash(), one);
    ObjectTable[2].Controller = LocalPlayer;
    ObjectTable[3].X += 1;
    EXPECT_NE(SharedStateHash(), one);
}

std::uint8_t DrawAnswer = 0;
void AnswerDraw(const RingSlots&, int, std::uint8_t, std::uint8_t, std::uint8_t& f, std::uint8_t& s) {
    f = 9;
    s = DrawAnswer;
}

TEST_F(NetBattle, ASharedDrawThatNamesNoFreeHomeworldIsRefused) {
    PlaceHomeworlds();
    struct Case {
        std::uint8_t draw;
        bool ok;
    } cases[] = {{0, false}, {9, false}, {200, false}, {1, false}, {4, true}};
    for (const Case& c : cases) {
        for (int s = 1; s <= 16; ++s) ObjectTable[s].Class = 0;
        ObjectTable[1].Class = 1; // homeworld 1 is taken
        ObjectTable[2].Class = 2;
        BattleState.LocalSlot = 2;
        ComputerShips = 2;
        BattleLink = BattleLinkPort{};
        BattleLink.Ring = AnswerDraw;
        DrawAnswer = c.draw;
        CommonStart();
        EXPECT_EQ(LayOutNetworkGame(), c.ok) << int{c.draw};
        EXPECT_EQ(BattleLink.Refused, !c.ok) << int{c.draw};
        if (c.ok) {
            EXPECT_EQ(ObjectTable[HomeworldBase + 4].Controller, HostilePilot);
        }
    }
}

} // namespace
