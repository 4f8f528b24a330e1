#include "battle/setup/password.h"

#include "machine/runtime/random.h"

// "FIRST LIGHT", "IRON TIDE", "DARK HARBOR", scrambled by tools/mkdata (which checks them
// against its own list at every build).
const Array1<PasswordEntry, 3> LevelPasswords = {{
    PasswordEntry{11, 76, 82, 98, 100, 102, 65, 87, 82, 78, 80, 102},
    PasswordEntry{9, 82, 98, 93, 91, 65, 102, 82, 73, 74},
    PasswordEntry{11, 73, 67, 98, 85, 65, 80, 67, 98, 69, 93, 98},
}};

std::string DescramblePassword(const PasswordEntry& entry) {
    std::string text;
    const int length = entry[0] > 11 ? 11 : entry[0]; // never read past the entry
    for (int i = 1; i <= length; ++i) {
        const std::uint8_t stored = entry[i];
        char plain = 0;
        for (int c = 65; c <= 123; ++c) {
            machine::RandSeed = static_cast<std::uint32_t>(c);
            if (65 + machine::Random(58) == stored)
                plain = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        text += plain == '`' ? ' ' : plain;
    }
    return text;
}
