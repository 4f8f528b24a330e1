// The settings that survive between runs: one global record, in the order of the lines of
// "config.dat". The front end reads and writes the file; the battle, the sound calls and the
// menus read the record.
#pragma once

#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

// A player's six scan codes: anticlockwise, clockwise, forward, fire, reverse, special.
struct KeyBinding {
    std::uint8_t AntiClockwise = 0;
    std::uint8_t Clockwise = 0;
    std::uint8_t Forward = 0;
    std::uint8_t Fire = 0;
    std::uint8_t Reverse = 0;
    std::uint8_t Special = 0;
};

struct SettingsRecord {
    std::string PlayerName; // up to 255 characters
    std::int32_t BaudRate = 0;
    std::uint8_t ComPort = 0;
    bool SoundEffects = false;
    bool Music = false;
    std::int16_t Volume = 0;
    std::int16_t GameSpeed = 0; // 0 SLOW, 1 AVERAGE, 2 FASTEST
    Array1<KeyBinding, 2> Keys;
    Array1<std::string, 9> ShipName;    // up to 25 characters each
    Array1<std::string, 9> ShipComment; // up to 40 characters each
};

extern SettingsRecord Settings;
