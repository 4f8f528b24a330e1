/*
 * Converts numbers to text and back through tables of cases. Writing covers the full 32-bit range,
 * while reading yields a signed 16-bit value and answers 0 for malformed text.
 */
#include "frontend/screens/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(Numbers, IntToText) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1200, "1200"},
        {34460, "34460"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(IntToText(value), text) << value;
}

TEST(Numbers, TextToInt) {
    // Reading wraps instead of failing: 34460 - 65536 = -31076. The long number leaves 7 because
    // 10^20 is a multiple of 65536. Blanks are accepted in front but not behind.
    const std::pair<const char*, std::int16_t> cases[] = {
        {"5", 5},          {"  42", 42},
        {"\t9", 9},        {"+3", 3},
        {"-3", -3},        {"007", 7},
        {"$1F", 31},       {"$ff", 255},
        {"-$10", -16},     {"32767", 32767},
        {"65535", -1},                                   // the low 16 bits
        {"34460", -31076},                               // the network socket: 86A8h
        {"65536", 0},      {"100000000000000000007", 7}, // far past 32 bits, still the low 16
        {"", 0},           {"   ", 0},
        {"-", 0},          {"$", 0},
        {"5 ", 0}, // a trailing blank
        {"12a", 0},        {"a12", 0},
        {"1 2", 0},        {"$1G", 0},
        {"--1", 0},        {"1.5", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(TextToInt(text), value) << '"' << text << '"';
}

TEST(Numbers, RoundTripOfSixteenBitValues) {
    // The counter is 32 bits wide so that it can pass 32767 and end the loop.
    for (std::int32_t v = -32768; v <= 32767; v += 97) EXPECT_EQ(TextToInt(IntToText(v)), v);
}
