// A small battle for the pilot, special and input tests: an empty object table with the
// tables built, and helpers to place ships and keep SquaredDistance true to the positions.
#pragma once

#include <gtest/gtest.h>

#include "battle/state/state.h"
#include "services/settings.h"

class SmallBattle : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildTrigTables();
        for (BattleObject& o : ObjectTable) o = BattleObject{};
        for (auto& row : SquaredDistance)
            for (double& d : row) d = 0;
        BattleState = BattleStateRecord{};
        BattleState.GameKind = OnePlayer;
        BattleState.LocalSlot = 1;
        Settings.SoundEffects = false;
    }

    // A healthy ship of the given class at (x, y).
    static BattleObject& Ship(int slot, int cls, double x, double y, std::uint8_t controller = HostilePilot) {
        BattleObject& s = ObjectTable[slot];
        s.Class = static_cast<std::uint8_t>(cls);
        s.Controller = controller;
        s.X = x;
        s.Y = y;
        s.Hull = s.Engine = s.Weapons = s.Energy = 100;
        s.NearestHome = 9;
        return s;
    }

    // A homeworld object on the map at its table position.
    static BattleObject& Home(int h, std::uint8_t controller = EnemyHuman) {
        BattleObject& o = ObjectTable[HomeworldBase + h];
        o.Class = HomeworldTable[h].NativeClass;
        o.Controller = controller;
        o.X = HomeworldTable[h].X;
        o.Y = HomeworldTable[h].Y;
        o.Hull = 100;
        return o;
    }

    // Every entry from the objects' positions, as the camera and homeworld steps keep them.
    static void Measure() {
        for (int a = 1; a <= Objects; ++a)
            for (int b = 1; b <= Objects; ++b) {
                const double dx = ObjectTable[a].X - ObjectTable[b].X;
                const double dy = ObjectTable[a].Y - ObjectTable[b].Y;
                SquaredDistance[a][b] = dx * dx + dy * dy;
            }
    }
};
