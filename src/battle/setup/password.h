// The campaign's level passwords: stored scrambled with the program's random generator so
// that they cannot be read from the program file, and turned back into text when shown or
// checked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/runtime/array1.h"

// One stored entry: a length byte and up to 11 scrambled characters.
using PasswordEntry = std::array<std::uint8_t, 12>;

// One entry per campaign level.
extern const Array1<PasswordEntry, 3> LevelPasswords;

// The plain text of a stored entry (upper case; a stored "`" reads as a space). Leaves the
// random generator's seed changed.
std::string DescramblePassword(const PasswordEntry& entry);
