// The generator itself: the same output every run, files left alone when unchanged, and the
// committed contact sheet current.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the generator as a separate program into a scratch directory and compares its files byte
// for byte with those of the build, then compares two contact sheets by their decoded pixels.
// Bytes feeds both the direct comparisons and DecodeRgb. A file that cannot be opened comes back
// empty, which libpng refuses as a picture.
std::vector<char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG decoded by libpng to 8-bit RGB; empty if libpng refuses it (a bad signature, chunk
// or check sum).
struct RgbPicture {
    int Width = 0, Height = 0;
    // Three bytes a pixel, rows from the top without padding. It is filled only after a complete
    // decode, so testing it for empty is enough to detect failure.
    std::vector<std::uint8_t> Rgb;
};

RgbPicture DecodeRgb(const fs::path& p) {
    RgbPicture r;
    const std::vector<char> bytes = Bytes(p);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return r;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which works out the buffer from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return r;
    r.Width = static_cast<int>(image.width);
    r.Height = static_cast<int>(image.height);
    r.Rgb = std::move(rgb);
    return r;
}

int RunMkdata(const std::string& args) {
    // The shell reads args as written, so redirections in it work and spaces separate words. The
    // result is the raw status of system(), meant only for comparison with 0.
    return std::system((std::string("\"") + DRELL_MKDATA + "\" " + args).c_str());
}

TEST(Mkdata, RepeatsItselfExactlyAndLeavesUnchangedFilesAlone) {
    // The clock count in the name keeps one run from meeting the files of another.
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
    // Moved back an hour because a rewrite moments after the first could otherwise show the same
    // time on a coarse clock. The time is read back for comparison since the file system may round
    // it.
    fs::last_write_time(source, before - std::chrono::hours(1));
    const auto marked = fs::last_write_time(source);
    ASSERT_EQ(RunMkdata("--data " + (dir / "data").string() + " --source " + (dir / "gen").string()), 0);
    EXPECT_EQ(fs::last_write_time(source), marked) << "an unchanged source must not be rewritten";
    EXPECT_NE(RunMkdata("--bogus 2>/dev/null"), 0);
    fs::remove_all(dir);
}

TEST(ContactSheet, TheCommittedSheetIsCurrentAndAWellFormedPng) {
    const RgbPicture built = DecodeRgb(fs::path(DRELL_DATA_DIR).parent_path() / "contact-sheet.png");
    const RgbPicture committed = DecodeRgb(fs::path(DRELL_SOURCE_DIR) / "docs" / "contact-sheet.png");
    ASSERT_FALSE(built.Rgb.empty()) << "the build's contact-sheet.png does not decode";
    ASSERT_FALSE(committed.Rgb.empty()) << "docs/contact-sheet.png does not decode";
    EXPECT_EQ(built.Width, 1400);
    EXPECT_GT(built.Height, 1000);
    const char* stale = "docs/contact-sheet.png is out of date: copy the build's contact-sheet.png over it";
    // Sizes are compared before pixels, because pictures of different shape can hold equally many
    // bytes, as 10 by 20 and 20 by 10 do.
    ASSERT_EQ(committed.Width, built.Width) << stale;
    ASSERT_EQ(committed.Height, built.Height) << stale;
    // Pixels are compared rather than file bytes, so a sheet compressed differently still counts
    // as current.
    EXPECT_TRUE(committed.Rgb == built.Rgb) << stale;
}

} // namespace
