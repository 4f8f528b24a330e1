// "level.dat": the one-player levels, 701-byte records without header, record n for level n.
// Numbers are little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

constexpr int LevelRecordBytes = 701;
// A start farther out than this on either axis makes the level unplayable (refused): the
// homeworlds lie within 0..13000, and the camera and the star field work in 32 bits on
// positions and their distances.
constexpr std::int32_t FarthestStart = 1000000;

struct LevelRecord {
    Array1<std::string, 5> Briefing;    // up to 100 characters each
    std::uint8_t ComputerShips = 0;     // N: slots 2..N + 1
    std::uint8_t PilotMode = 0;         // for every computer ship
    Array1<std::uint8_t, 16> ShipClass; // by slot
    Array1<std::uint8_t, 16> Hostile;   // by slot (2..16): 0 allied, 1 hostile
    Array1<std::int32_t, 16> StartX;
    Array1<std::int32_t, 16> StartY;
    Array1<std::int16_t, 16> StartHeading;
    std::uint8_t EnemyHomeworld = 0; // 0 none
    std::uint8_t MissionKind = 0;
    std::uint8_t MissionFlag = 0;
};

// Decodes one record from its 701 bytes.
LevelRecord DecodeLevelRecord(const std::uint8_t* bytes);

// Reads level `level` of the file `name`. Returns an empty text on success, otherwise the
// reason the level cannot be played (shown to the player); `record` is then left alone.
std::string ReadLevel(const std::string& name, int level, LevelRecord& record);

// "%" and a digit 1..9 become that class's ship name; anything else is kept as it stands.
std::string SubstituteShipNames(const std::string& line);
