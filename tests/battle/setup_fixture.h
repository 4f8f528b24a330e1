// Shared helpers of the set-up and display tests: a graphics screen ready to draw on, the
// ship image blocks, and a level record written byte by byte as the level file holds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "battle/setup/levelfile.h"
#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "services/xms.h"

#include "../headless_screen.h"

// StartUp never runs in these tests, so the nine blocks it obtains are taken here, once for
// the test program (a second allocation would only use up the store).
inline void HoldShipImageBlocks() {
    if (ShipImageBlocks[1] != 0) return;
    ASSERT_TRUE(AllocateShipImageBlocks()) << "the machine's extended memory refused the ship image blocks";
}

inline void InitBattleScreen() {
    // Headless without an input script the machine ends the program at its first retrace;
    // run alone (as ctest runs each test) these tests would stop there, passing unseen.
    StartHeadlessScreen(nullptr);
    SetClipRect(0, 0, 80, 240);
    PrepareBattleDrawing();
    HoldShipImageBlocks();
}

struct LevelBytes {
    std::vector<std::uint8_t> b = std::vector<std::uint8_t>(LevelRecordBytes, 0);

    void Line(int line, const std::string& s) {
        b[(line - 1) * 101] = static_cast<std::uint8_t>(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            b[(line - 1) * 101 + 1 + i] = static_cast<std::uint8_t>(s[i]);
    }
    void Put32(int at, std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
    }
    // Slot s of class c at (x, y) heading h; hostile for computer slots.
    void Ship(int s, int c, std::int32_t x, std::int32_t y, std::int16_t h, bool hostile = true) {
        b[506 + s] = static_cast<std::uint8_t>(c);
        if (s >= 2) b[521 + s] = hostile ? 1 : 0;
        Put32(534 + 4 * s, x);
        Put32(598 + 4 * s, y);
        b[664 + 2 * s] = static_cast<std::uint8_t>(h & 0xFF);
        b[665 + 2 * s] = static_cast<std::uint8_t>((h >> 8) & 0xFF);
    }
    LevelRecord Record() const { return DecodeLevelRecord(b.data()); }
};

inline void WriteLevels(const std::string& path, const std::vector<LevelBytes>& levels, std::size_t cut = 0) {
    std::vector<std::uint8_t> all;
    for (const auto& l : levels) all.insert(all.end(), l.b.begin(), l.b.end());
    if (cut > 0 && cut < all.size()) all.resize(all.size() - cut);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
}
