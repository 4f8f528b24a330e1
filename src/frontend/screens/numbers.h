// Decimal conversions between numbers and text, shared by the menus, the messages and the
// status panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Decimal digits with a leading "-" for negative values, no padding.
std::string IntToText(std::int32_t value);

// Leading blanks, an optional sign, then decimal digits (or "$" and hexadecimal digits);
// the low 16 bits of the value. Text that is not a number in full gives 0.
std::int16_t TextToInt(std::string_view text);
