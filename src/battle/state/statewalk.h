// The one list of the fields that make up a battle, walked in a fixed order by whoever needs
// them all: the state hash and its dump, the snapshots. A field added to the battle is added
// here once, and every one of them sees it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "battle/state/state.h"
#include "machine/runtime/random.h"

// The state walked: the live battle, or copies of it (a snapshot is read into copies).
struct StateRefs {
    Array1<BattleObject, Objects>& Table;
    Array1<Array1<double, Objects>, Objects>& Distance;
    BattleStateRecord& Globals;
    std::uint32_t& Seed;
};

// `all` adds what only the pictures need (stars, the random seed) to the deciding state. The
// visitor has Scope(name, i), Scope2(name, i, name, j), F(name, field) and Fi(index, field).
template <typename V> void Walk(V& v, StateRefs s, bool all) {
    for (int i = 1; i <= Objects; ++i) {
        BattleObject& o = s.Table[i];
        v.Scope("Object", i);
        v.F("Class", o.Class);
        v.F("Controller", o.Controller);
        v.F("Target", o.Target);
        v.F("X", o.X);
        v.F("Y", o.Y);
        v.F("Hull", o.Hull);
        v.F("Engine", o.Engine);
        v.F("Weapons", o.Weapons);
        v.F("Energy", o.Energy);
        v.F("DeathTimer", o.DeathTimer);
        v.F("Speed", o.Speed);
        v.F("Heading", o.Heading);
        v.F("TurnRate", o.TurnRate);
        v.F("FireDelay", o.FireDelay);
        v.F("TurnLeft", o.Controls.TurnLeft);
        v.F("TurnRight", o.Controls.TurnRight);
        v.F("Thrust", o.Controls.Thrust);
        v.F("Fire", o.Controls.Fire);
        v.F("Reverse", o.Controls.Reverse);
        v.F("Special", o.Controls.Special);
        v.F("Cloaked", o.Cloaked);
        v.F("SpecialOn", o.SpecialOn);
        v.F("PilotMode", o.PilotMode);
        v.F("PilotTimer", o.PilotTimer);
        v.F("SpecialRest", o.SpecialRest);
        v.F("WantsSpecial", o.WantsSpecial);
        v.F("NearestHome", o.NearestHome);
        v.F("Kills", o.Kills);
        v.F("Name", o.Name);
        for (int p = 1; p <= ProjectilesPerSlot; ++p) {
            Projectile& shot = o.Projectiles[p];
            v.Scope2("Object", i, "Projectile", p);
            v.F("Heading", shot.Heading);
            v.F("Life", shot.Life);
            v.F("Speed", shot.Speed);
            v.F("X", shot.X);
            v.F("Y", shot.Y);
        }
    }
    for (int a = 1; a <= Objects; ++a) {
        v.Scope("SquaredDistance", a);
        for (int b = 1; b <= Objects; ++b) v.Fi(b, s.Distance[a][b]);
    }
    BattleStateRecord& g = s.Globals;
    v.Scope("BattleState", 0);
    v.F("FrameCounter", g.FrameCounter);
    v.F("EnemiesLeft", g.EnemiesLeft);
    v.F("LocalSlot", g.LocalSlot);
    v.F("GameKind", g.GameKind);
    v.F("Level", g.Level);
    v.F("MissionKind", g.MissionKind);
    v.F("MissionFlag", g.MissionFlag);
    v.F("EnemyHomeworld", g.EnemyHomeworld);
    v.F("Zoom", g.Zoom);
    v.F("CameraX", g.CameraX);
    v.F("CameraY", g.CameraY);
    v.F("PrevCameraX", g.PrevCameraX);
    v.F("PrevCameraY", g.PrevCameraY);
    v.F("MessageLine", g.MessageLine);
    v.F("MessageSender", g.MessageSender);
    v.F("MessageTimer", g.MessageTimer);
    v.F("LastKey", g.LastKey);
    for (int k = 1; k <= ShipSlots; ++k) {
        v.Scope("Chat", k);
        v.F("ChatOpen", g.ChatOpen[k]);
        v.F("ChatLine", g.ChatLine[k]);
    }
    if (!all) return;
    for (int k = 1; k <= StarCount; ++k) {
        v.Scope("Star", k);
        v.F("X", g.Star[k].X);
        v.F("Y", g.Star[k].Y);
    }
    v.Scope("Random", 0);
    v.F("Seed", s.Seed);
}

inline StateRefs LiveState() {
    return {ObjectTable, SquaredDistance, BattleState, machine::RandSeed};
}

// A field's bytes as an unsigned number (a real as its 64 bits), for writing it at its width.
template <typename T> std::uint64_t FieldBits(T x) {
    if constexpr (std::is_same_v<T, double>) {
        std::uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    } else if constexpr (std::is_same_v<T, bool>) {
        return x ? 1 : 0;
    } else {
        return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(x));
    }
}
