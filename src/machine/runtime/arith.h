// The game's arithmetic conventions, written once: integer division truncates toward zero,
// the remainder takes the dividend's sign, reals convert to integers by truncation or by
// rounding half away from zero.
#pragma once

#include <cmath>
#include <cstdint>

#include "machine/runtime/runerror.h"

// A real that does not fit 32 bits (or is not a number) cannot become an integer: that is
// run-time error 207, as the old run time had it, never an undefined conversion.
inline std::int32_t ToInt32(double whole) {
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) machine::RunError(machine::ErrorFloatingPoint);
    return static_cast<std::int32_t>(whole);
}

// Truncation toward zero, as a 32-bit integer (callers narrow to the field's width).
inline std::int32_t Trunc(double x) {
    return ToInt32(std::trunc(x));
}

// Rounding to the nearest integer with halves away from zero.
inline std::int32_t Round(double x) {
    return ToInt32(std::round(x));
}

// Integer division truncating toward zero (C++ already does; named so the intent reads).
constexpr std::int32_t Div(std::int32_t a, std::int32_t b) {
    return a / b;
}

// Remainder with the dividend's sign (C++ already does).
constexpr std::int32_t Mod(std::int32_t a, std::int32_t b) {
    return a % b;
}

// Floor division and modulo, for pixel columns and planes of negative coordinates.
constexpr std::int32_t FloorDiv(std::int32_t a, std::int32_t b) {
    std::int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int32_t FloorMod(std::int32_t a, std::int32_t b) {
    return a - FloorDiv(a, b) * b;
}
