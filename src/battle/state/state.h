// The state of one battle: the object table (sixteen ship slots and nine homeworlds), the
// projectiles, the battle globals, and the fixed tables of the nine ship classes and the nine
// homeworlds. Every step of the battle works directly on this one global state; it lives for
// the whole run, so the next battle starts from whatever the last one left (set-up resets
// what it must).
#pragma once

#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

// Who flies an object.
enum ControllerKind : std::uint8_t {
    LocalPlayer = 0,
    AlliedPilot = 1,
    HostilePilot = 2,
    AlliedHuman = 3,
    EnemyHuman = 4,
    Absent = 10,
};

enum GameKindValue : std::uint8_t {
    OnePlayer = 1,
    TwoPlayersOneKeyboard = 2,
    SerialCable = 3,
    ModemLine = 4,
    NetworkGame = 5,
};

constexpr int ShipSlots = 16;
constexpr int Objects = 25; // 1..16 ships, 16 + h homeworld h
constexpr int ProjectilesPerSlot = 12;
constexpr int HomeworldBase = 16; // object index of homeworld h is HomeworldBase + h

// The six controls held this frame, in the order of a player's key binding.
struct ControlSet {
    bool TurnLeft = false;
    bool TurnRight = false;
    bool Thrust = false;
    bool Fire = false;
    bool Reverse = false;
    bool Special = false;
};

struct Projectile {
    std::int16_t Heading = 0; // -359..359
    std::int16_t Life = 0;    // frames left; 0 = free
    std::int16_t Speed = 0;   // world units x 5 per frame
    double X = 0;
    double Y = 0;
};

struct BattleObject {
    std::uint8_t Class = 0;       // 1..9; 0 = empty or gone
    std::uint8_t Controller = Absent;
    std::uint8_t Target = 0;      // 1..25; 0 = none
    double X = 0;
    double Y = 0;
    std::int8_t Hull = 0;
    std::int8_t Engine = 0;
    std::int8_t Weapons = 0;
    std::int8_t Energy = 0;
    std::uint8_t DeathTimer = 0;
    std::int16_t Speed = 0;
    std::int16_t Heading = 0;
    std::int16_t TurnRate = 0;
    std::int16_t FireDelay = 0;
    ControlSet Controls;
    bool Cloaked = false;
    bool SpecialOn = false;
    std::uint8_t PilotMode = 0;
    std::uint8_t PilotTimer = 0;
    std::uint16_t SpecialRest = 0;
    bool WantsSpecial = false;
    std::uint8_t NearestHome = 0;
    std::uint8_t Kills = 0;
    std::string Name; // up to 20 characters
    Array1<Projectile, ProjectilesPerSlot> Projectiles;
};

extern Array1<BattleObject, Objects> ObjectTable;

// [a][b] = (Xa - Xb)^2 + (Ya - Yb)^2.
extern Array1<Array1<double, Objects>, Objects> SquaredDistance;

struct Particle {
    std::int32_t X = 0; // origin, world units
    std::int32_t Y = 0;
    std::int16_t Direction = 0; // 0..359
    std::int16_t Age = 0;
    std::int16_t Lifetime = 0;
    bool Active = false;
};

struct StarPoint {
    std::int32_t X = 0; // hundredths of a screen pixel
    std::int32_t Y = 0;
};

constexpr int StarCount = 40;
constexpr int ParticleCount = 1280;

struct BattleStateRecord {
    std::uint16_t FrameCounter = 0; // 0..359
    std::int16_t EnemiesLeft = 0;
    std::uint8_t LocalSlot = 1;
    std::uint8_t GameKind = OnePlayer;
    std::uint8_t Level = 1;
    std::uint8_t MissionKind = 0;
    std::uint8_t MissionFlag = 0;
    std::uint8_t EnemyHomeworld = 0;
    std::uint16_t Zoom = 1;
    std::int32_t CameraX = 0;
    std::int32_t CameraY = 0;
    std::int32_t PrevCameraX = 0;
    std::int32_t PrevCameraY = 0;
    Array1<StarPoint, StarCount> Star;
    Array1<Particle, ParticleCount> Particles;
    std::uint16_t ParticleCursor = 0;
    std::string MessageLine; // up to 255 characters
    std::uint8_t MessageSender = 0;
    std::uint8_t MessageTimer = 0;
    Array1<std::string, ShipSlots> ChatLine;
    Array1<bool, ShipSlots> ChatOpen;
    std::uint8_t LastKey = 0;
};

extern BattleStateRecord BattleState;

struct ShipClassRow {
    const char* ClassName;
    const char* Armament;
    const char* Special;
    std::uint8_t Homeworld;
    std::uint8_t Side;
    std::uint8_t TextColour;
    const char* TypeWord;
    std::uint8_t ShotImage;
};

extern const Array1<ShipClassRow, 9> ShipClassTable;

struct HomeworldRow {
    std::int16_t X;
    std::int16_t Y;
    std::uint8_t NativeClass;
};

extern const Array1<HomeworldRow, 9> HomeworldTable;

// 500 x sin and 500 x cos of whole degrees -360..360, rounded; built at start-up.
extern Array1<std::int16_t, 721, 0> SinTableStore;
extern Array1<std::int16_t, 721, 0> CosTableStore;
inline std::int16_t SinTable(int degrees) { return SinTableStore[degrees + 360]; }
inline std::int16_t CosTable(int degrees) { return CosTableStore[degrees + 360]; }
void BuildTrigTables();

// Copies the homeworld table's positions into the homeworld objects (program start).
void PlaceHomeworlds();

// The homeworld's display name ("Earth", "<ShipName> Homeworld", "DS9", "Asteroid").
std::string HomeworldName(int h);

// Plays effect n once if sound effects are on (the battle's only way to make a sound).
void PlayEffect(std::int16_t n);

// The sample handle of each effect number, filled when the samples are loaded at start-up;
// -1 where no sample is loaded.
extern Array1<std::int16_t, 14> EffectSample;

// Opposition: camps outside network games, sides of the classes in them.
bool Opposes(int a, int b);
