/*
 * Drives the password prompt with queued keystrokes and checks which start level it leaves behind:
 * the level goes in by reference and changes only on a match. The lookup from password to level is
 * then tried alone.
 */
#include <cctype>

#include "battle/setup/password.h"
#include "fe_fixture.h"
#include "frontend/games/campaign.h"

namespace {
class Campaign : public FrontendTest {};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

TEST_F(Campaign, PasswordsChooseTheStartLevel) {
    const std::string two = DescramblePassword(LevelPasswords[2]);
    ASSERT_FALSE(two.empty());
    struct Case {
        std::string Typed;
        std::int16_t Before, After;
    };
    // The fourth row's expectation follows from the password's length: one of 11 characters is
    // still accepted when surplus letters are typed after it, while with another length they spoil
    // the entry.
    const Case cases[] = {
        {Lower(two) + "\r", 1, 2},  // typed in lower case
        {"\r", 3, 3},               // empty: no level, no change
        {"X\b" + two + "\r", 1, 2}, // backspace takes the last character back
        {two + "ZZZZZZZZZZZZ\r", 1, two.size() == 11 ? std::int16_t{2} : std::int16_t{1}},
        {"12345678901234\r", 2, 2}, // digits never match
    };
    for (const Case& c : cases) {
        std::int16_t level = c.Before;
        Type(c.Typed);
        EnterPassword(level);
        EXPECT_EQ(level, c.After) << c.Typed;
        EXPECT_EQ(machine::KeyboardQueueCount(), 0);
    }
    EXPECT_EQ(LevelForPassword(DescramblePassword(LevelPasswords[3]), 1), 3);
    EXPECT_EQ(LevelForPassword(Lower(two), 1), 1) << "the comparison itself is exact";
}
