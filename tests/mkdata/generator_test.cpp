// The generator itself: the same output every run, files left alone when unchanged, and the
// committed contact sheet current.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t Be32(const std::vector<char>& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

std::uint32_t Crc(const char* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= std::uint8_t(p[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

int RunMkdata(const std::string& args) {
    return std::system((std::string("\"") + DRELL_MKDATA + "\" " + args).c_str());
}

TEST(Mkdata, RepeatsItselfExactlyAndLeavesUnchangedFilesAlone) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("mkdata-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "gen");
    ASSERT_EQ(RunMkdata("--data " + (dir / "data").string() + " --source " + (dir / "gen").string()), 0);
    for (const char* f :
         {"pal1.pal", "pal3.pal", "qox.dat", "back.dat", "title.dat", "level.dat", "config2.dat"})
        EXPECT_EQ(Bytes(dir / "data" / f), Bytes(fs::path(DRELL_DATA_DIR) / f)) << f;
    const fs::path source = dir / "gen" / "images_data.cpp";
    const auto before = fs::last_write_time(source);
    fs::last_write_time(source, before - std::chrono::hours(1));
    const auto marked = fs::last_write_time(source);
    ASSERT_EQ(RunMkdata("--data " + (dir / "data").string() + " --source " + (dir / "gen").string()), 0);
    EXPECT_EQ(fs::last_write_time(source), marked) << "an unchanged source must not be rewritten";
    EXPECT_NE(RunMkdata("--bogus 2>/dev/null"), 0);
    fs::remove_all(dir);
}

TEST(ContactSheet, TheCommittedSheetIsCurrentAndAWellFormedPng) {
    const std::vector<char> built = Bytes(fs::path(DRELL_DATA_DIR).parent_path() / "contact-sheet.png");
    const std::vector<char> committed = Bytes(fs::path(DRELL_SOURCE_DIR) / "docs" / "contact-sheet.png");
    ASSERT_GT(built.size(), 8u);
    EXPECT_TRUE(built == committed)
        << "docs/contact-sheet.png is out of date: copy the build's contact-sheet.png over it";
    EXPECT_EQ(std::string(built.begin(), built.begin() + 8), "\x89PNG\r\n\x1a\n");
    std::size_t at = 8;
    std::vector<std::string> chunks;
    while (at + 12 <= built.size()) {
        const std::uint32_t len = Be32(built, at);
        ASSERT_LE(at + 12 + len, built.size());
        chunks.emplace_back(built.begin() + at + 4, built.begin() + at + 8);
        EXPECT_EQ(Crc(built.data() + at + 4, len + 4), Be32(built, at + 8 + len)) << chunks.back();
        at += 12 + len;
    }
    EXPECT_EQ(at, built.size());
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
}

} // namespace
