// The data files the build writes: palettes, screen images, levels and default settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Holds the data files to their layout and value ranges: tests read a file whole from
// DRELL_DATA_DIR, then index it by fixed offsets or line numbers. Text files pass through
// CrLfLines, and palettes go on through PaletteFile; both report faults as they go and still
// return what they could read. A file that cannot be opened reads as empty, so it is the size or
// line-count checks that catch it.
std::vector<std::uint8_t> ReadFile(const std::string& name) {
    std::ifstream in(std::string(DRELL_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines ended by CR LF; fails the test on a bare LF or a missing last line end.
std::vector<std::string> CrLfLines(const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadFile(name);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the pair ends a line. A CR on its own stays in the text, where a caller's
        // comparison can find it; "A\r\nB" gives the one line "A" and then fails because B is left
        // over.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            EXPECT_NE(bytes[i], '\n') << name << ": bare line feed after line " << lines.size();
            line += char(bytes[i]);
        }
    }
    EXPECT_TRUE(line.empty()) << name << ": last line not ended";
    return lines;
}

struct Colour {
    int R, G, B;
    // The weights add up to 1, so brightness keeps the palette's own scale: black is 0 and 63, 63,
    // 63 is 63. The thresholds in the tests are on that scale.
    double Light() const { return 0.3 * R + 0.59 * G + 0.11 * B; }
};

// Three lines make a colour, red first, so colour 48 is lines[144] to lines[146]. The result has
// 256 entries whatever the file holds: missing ones stay black and lines past 768 are ignored, so
// callers may index any colour.
std::vector<Colour> PaletteFile(const std::string& name) {
    const std::vector<std::string> lines = CrLfLines(name);
    EXPECT_EQ(lines.size(), 768u) << name;
    std::vector<Colour> p(256);
    for (std::size_t i = 0; i + 2 < lines.size() && i / 3 < 256; i += 3) {
        int v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = std::stoi(lines[i + k]);
            // stoi stops at the first character it cannot use and skips leading blanks; writing
            // the number back and comparing exposes "07", "+7" or "7x".
            EXPECT_EQ(lines[i + k], std::to_string(v[k])) << "plain decimal";
            EXPECT_GE(v[k], 0);
            EXPECT_LE(v[k], 63);
        }
        p[i / 3] = {v[0], v[1], v[2]};
    }
    return p;
}

double Distance(const Colour& a, const Colour& b) {
    return std::hypot(a.R - b.R, a.G - b.G, a.B - b.B);
}

TEST(Palettes, FixedRolesReadAsIntended) {
    for (const char* name : {"pal1.pal", "pal3.pal"}) {
        SCOPED_TRACE(name);
        const std::vector<Colour> p = PaletteFile(name);
        // PaletteFile has already checked that no component is negative, so a sum of 0 means all
        // three are 0.
        EXPECT_EQ(p[0].R + p[0].G + p[0].B, 0);
        EXPECT_GT(p[15].Light(), 60);
        // The nine class colours: legible on black, apart from one another, and their button
        // shade (c - 5) darker than the colour itself.
        const int classes[9] = {48, 104, 152, 56, 10, 136, 64, 238, 168};
        // Some entries carry several roles, so changing one can break another check: 48 is a class
        // colour, a spark and a step of the briefing ramp, and 51 is both a ramp step and the
        // button shade of 56.
        for (int i = 0; i < 9; ++i) {
            const int c = classes[i];
            EXPECT_GT(p[c].Light(), 25) << "class colour " << c;
            EXPECT_LT(p[c - 5].Light(), p[c].Light()) << c;
            EXPECT_GT(p[c - 5].Light(), 8) << "a dim button must still show under its black label";
            // Comparing only with earlier entries takes each pair once and never a colour with
            // itself, whose distance would be 0.
            for (int j = 0; j < i; ++j)
                EXPECT_GT(Distance(p[c], p[classes[j]]), 12) << c << " vs " << classes[j];
        }
        const int bars[4] = {228, 232, 236, 253};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < i; ++j) EXPECT_GT(Distance(p[bars[i]], p[bars[j]]), 20);
        for (int spark : {48, 56, 64}) EXPECT_GE(p[spark].R, 60) << "sparks are hot";
        // The briefing lines are drawn in colours 60 - row: each brighter than the row below.
        const int ramp[] = {46, 48, 49, 50, 51, 52, 53, 55, 60};
        for (std::size_t i = 1; i < std::size(ramp); ++i)
            EXPECT_GT(p[ramp[i]].Light(), p[ramp[i - 1]].Light());
    }
    const std::vector<Colour> menu = PaletteFile("pal3.pal");
    EXPECT_GT(menu[8].Light(), menu[3].Light()) << "chosen buttons brighter than the others";
    EXPECT_GT(Distance(menu[1], menu[2]), 12) << "titles and values apart";
}

TEST(ScreenImages, SizeAndPaletteBytes) {
    for (const char* name : {"qox.dat", "back.dat", "title.dat"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> img = ReadFile(name);
        // The size is 2 leading bytes, 768 palette bytes (256 colours of 3) and 64000 pixels from
        // offset 770. It must hold before the loops below index the image.
        ASSERT_EQ(img.size(), 64770u);
        for (int i = 2; i < 770; ++i) EXPECT_LE(img[i], 63) << "palette byte " << i;
        std::set<int> used(img.begin() + 770, img.end());
        EXPECT_GT(used.size(), 20u) << "a real picture, not a fill";
    }
}

TEST(ScreenImages, TheScrollerBackgroundCyclesSmoothly) {
    const std::vector<std::uint8_t> img = ReadFile("back.dat");
    ASSERT_EQ(img.size(), 64770u);
    // ASSERT rather than EXPECT, so one stray pixel ends the test instead of reporting up to 64000
    // failures.
    for (std::size_t i = 770; i < img.size(); ++i) {
        ASSERT_GE(img[i], 33) << "only the turning colours";
        ASSERT_LE(img[i], 254);
    }
    // The palette starts at byte 2, so colour 33 is bytes 101 to 103.
    auto colour = [&](int c) { return Colour{img[2 + 3 * c], img[3 + 3 * c], img[4 + 3 * c]}; };
    for (int c = 33; c <= 254; ++c) {
        const int next = c == 254 ? 33 : c + 1; // the rotation joins 254 to 33
        // A step of 2 in all three components is a distance of about 3.5 and passes; a step of 3
        // in each is about 5.2 and fails.
        EXPECT_LT(Distance(colour(c), colour(next)), 4.5) << c;
    }
}

std::int32_t Le32(const std::uint8_t* p) {
    // The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 would not
    // fit a signed int. D0 07 00 00 gives 2000.
    return std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
}
std::int16_t Le16(const std::uint8_t* p) {
    return std::int16_t(p[0] | p[1] << 8);
}

TEST(LevelFile, ThreeRecordsOfGrowingDifficulty) {
    const std::vector<std::uint8_t> file = ReadFile("level.dat");
    ASSERT_EQ(file.size(), 3u * 701);
    int lastHostiles = 0;
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        // Levels count from 1 but records from 0, so level 3 starts at byte 1402.
        const std::uint8_t* r = file.data() + 701 * (level - 1);
        for (int line = 0; line < 5; ++line) {
            // A text line is a length byte and 100 bytes of text padded with zeros; five of them
            // fill bytes 0 to 504. The limit of 100 keeps the text inside its own field.
            const std::uint8_t* l = r + 101 * line;
            ASSERT_GE(l[0], 1);
            ASSERT_LE(l[0], 100);
            const std::string text(l + 1, l + 1 + l[0]);
            for (std::size_t i = 0; i < text.size(); ++i)
                if (text[i] == '%') {
                    // A percent sign must have a digit from 1 to 9 after it, so it cannot be the
                    // last character.
                    ASSERT_LT(i + 1, text.size());
                    EXPECT_GE(text[i + 1], '1');
                    EXPECT_LE(text[i + 1], '9');
                }
            for (std::size_t i = text.size() + 1; i <= 100; ++i) EXPECT_EQ(l[i], 0);
        }
        const int n = r[505];
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 15);
        EXPECT_GE(r[506], 1);
        EXPECT_LE(r[506], 6);
        int hostiles = 0;
        for (int s = 1; s <= 16; ++s) {
            const int cls = r[506 + s];
            // Slot 1 is used besides the n counted at byte 505, so n = 15 fills all 16 slots.
            if (s <= n + 1) {
                EXPECT_GE(cls, 1) << "slot " << s;
                EXPECT_LE(cls, 9) << "slot " << s;
                // Slots count from 1, so the bases lie one element before the arrays: x starts at
                // byte 538, y at 602 and the headings at 666.
                const std::int32_t x = Le32(r + 534 + 4 * s), y = Le32(r + 598 + 4 * s);
                EXPECT_GE(x, 2000);
                EXPECT_LE(x, 13000);
                EXPECT_GE(y, 2000);
                EXPECT_LE(y, 8500);
                const int heading = Le16(r + 664 + 2 * s);
                EXPECT_GE(heading, 0);
                EXPECT_LT(heading, 360);
                // The flags start with slot 2, at byte 523; the same sum for slot 1 would land on
                // byte 522, the class of slot 16.
                if (s >= 2) {
                    EXPECT_LE(r[521 + s], 1);
                    hostiles += r[521 + s];
                }
            } else if (s < 16) {
                EXPECT_EQ(cls, 0) << "unused slot " << s;
            }
        }
        // Strictly more each time, and counting from 0, so even the first level needs one hostile.
        EXPECT_GT(hostiles, lastHostiles) << "each level brings more enemies";
        lastHostiles = hostiles;
        EXPECT_LE(r[698], 8);
        if (level == 1) {
            EXPECT_EQ(r[506], 1) << "the first level's pilots lie dormant";
        }
        if (level == 2) {
            EXPECT_EQ(r[506], 3) << "then they make attack runs";
        }
        if (level == 3) {
            EXPECT_GE(r[698], 2) << "an enemy homeworld";
            EXPECT_TRUE(r[699] == 1 || r[699] == 2);
        }
    }
}

TEST(DefaultSettings, ThirtySevenLinesThatAskOnFirstRun) {
    const std::vector<std::string> lines = CrLfLines("config2.dat");
    // Must hold before the fixed indexes below: 7 single settings, 12 keys, then two groups of 9
    // texts.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[3], "UNKNOWN");
    EXPECT_TRUE(lines[4] == "TRUE" || lines[4] == "FALSE");
    const int baud = std::stoi(lines[1]), port = std::stoi(lines[2]);
    EXPECT_TRUE(baud == 1200 || baud == 2400 || baud == 4800 || baud == 9600 || baud == 19200);
    EXPECT_GE(port, 1);
    EXPECT_LE(port, 4);
    const int volume = std::stoi(lines[5]), speed = std::stoi(lines[6]);
    EXPECT_GE(volume, 30);
    EXPECT_LE(volume, 255);
    EXPECT_GE(speed, 0);
    EXPECT_LE(speed, 2);
    std::set<int> keys;
    for (int i = 7; i < 19; ++i) {
        const int k = std::stoi(lines[i]);
        EXPECT_EQ(lines[i], std::to_string(k));
        EXPECT_TRUE((k >= 14 && k <= 58) || (k >= 69 && k <= 83))
            << "line " << i + 1 << " is not a bindable key";
        // R, T and M are typed commands in battle; Esc ends it.
        EXPECT_TRUE(k != 19 && k != 20 && k != 50 && k != 1) << "line " << i + 1;
        keys.insert(k);
    }
    // A set drops repeats, so one key bound twice would leave 11.
    EXPECT_EQ(keys.size(), 12u) << "two players' keys must not clash";
    for (int i = 19; i < 28; ++i) {
        EXPECT_FALSE(lines[i].empty());
        EXPECT_LE(lines[i].size(), 25u);
    }
    for (int i = 28; i < 37; ++i) {
        EXPECT_FALSE(lines[i].empty());
        EXPECT_LE(lines[i].size(), 40u);
    }
}

} // namespace
