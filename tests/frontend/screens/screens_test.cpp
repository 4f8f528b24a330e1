/*
 * Checks what the full-screen routines leave in video memory, in CurrentPalette and in the
 * simulated card's colour registers (Vga.Dac). The tests that draw call InitScreen first, which
 * resets the mode, the pages and the clip. Loading a picture or banner fills the page but leaves
 * the card dark, and a later fade-in brings up the colours kept in CurrentPalette. The sprite
 * tests need no screen and work on the global sprite tables, which keep their contents from test
 * to test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "battle/view/sprites.h"
#include "frontend/screens/screens.h"
#include "graphics/bitmaps.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/video.h"

#include "../headless_screen.h"

namespace {

void InitScreen() {
    // Nothing here answers the window's close: the test runs on whatever happens.
    StartHeadlessScreen(nullptr);
    // The clip's horizontal limits count 4-pixel columns, so 80 means 320 pixels.
    SetClipRect(0, 0, 80, 240);
}

std::vector<std::uint8_t> Seq(std::initializer_list<int> v) {
    return {v.begin(), v.end()};
}

} // namespace

TEST(Fades, WriteTheirIntensitiesInOrder) {
    EXPECT_EQ(FadeOutIntensities(10), Seq({250, 240, 230, 220, 210, 200, 190}));
    // 255 is not on the grid of tens that ends at 190, so the fade-in adds it as a closing step to
    // reach full brightness.
    EXPECT_EQ(FadeInIntensities(10), Seq({0, 190, 200, 210, 220, 230, 240, 250, 255}));
    const auto out5 = FadeOutIntensities(5);
    // From 255 down to 190 in fives is 65 / 5 + 1 = 14 writes.
    ASSERT_EQ(out5.size(), 14u);
    EXPECT_EQ(out5.front(), 255);
    EXPECT_EQ(out5.back(), 190);
    const auto in5 = FadeInIntensities(5);
    // Here the steps reach 255 by themselves and the closing 255 still follows, hence the pair.
    EXPECT_EQ(in5, Seq({0, 190, 195, 200, 205, 210, 215, 220, 225, 230, 235, 240, 245, 250, 255, 255}));
}

TEST(Fades, FadeOutClearsOnlyTheViewAndFadeInRestoresThePalette) {
    InitScreen();
    for (std::uint16_t page : {VisiblePage, HiddenPage}) FillRect(0, 0, 320, 240, page, 7);
    // Colours counts from 0 but the block starts at colour 1, so entry i - 1 holds colour i.
    for (int i = 1; i <= 255; ++i)
        CurrentPalette.Colours[i - 1][0] = 40, CurrentPalette.Colours[i - 1][1] = 3;
    CurrentPalette.First = 1;
    CurrentPalette.Count = 255;
    FadeOut(10);
    for (std::uint16_t page : {VisiblePage, HiddenPage}) {
        // The view is the top 200 rows: row 199 is cleared and row 200 keeps its 7.
        EXPECT_EQ(GetPixel(10, 199, page), 0);
        EXPECT_EQ(GetPixel(10, 200, page), 7);
        EXPECT_EQ(GetPixel(319, 239, page), 7);
    }
    // The last fade-out write is intensity 190: everything lowered by 65, so black.
    EXPECT_EQ(machine::Vga.Dac[5][0], 0);
    FadeIn(10);
    EXPECT_EQ(machine::Vga.Dac[5][0], 40);
    EXPECT_EQ(machine::Vga.Dac[5][1], 3);
}

TEST(PaletteFiles, ReadOneNumberPerLineAndZeroWhatIsMissing) {
    InitScreen();
    const std::string path = ::testing::TempDir() + "screens_test.pal";
    {
        // Binary mode keeps the line ends exactly as written, and the enclosing block closes the
        // file before it is loaded.
        std::ofstream f(path, std::ios::binary);
        for (int i = 0; i < 100 * 3; ++i) f << (i % 64) << "\r\n"; // a third of a palette
    }
    LoadPaletteFile(path);
    EXPECT_EQ(CurrentPalette.First, 1);
    EXPECT_EQ(CurrentPalette.Count, 255);
    // Colour 0 takes the numbers 0, 1 and 2, so colour 1 starts at 3. It is the first one kept in
    // CurrentPalette.
    EXPECT_EQ(machine::Vga.Dac[1][0], 3);
    EXPECT_EQ(CurrentPalette.Colours[0][0], 3);
    EXPECT_EQ(CurrentPalette.Colours[0][2], 5);
    // Colour 99 is the last in the file: 299 % 64 = 43. Colour 100 is the first one missing.
    EXPECT_EQ(machine::Vga.Dac[99][2], (99 * 3 + 2) % 64);
    EXPECT_EQ(machine::Vga.Dac[100][0], 0);
    EXPECT_EQ(CurrentPalette.Colours[254][2], 0);
    std::remove(path.c_str());
}

TEST(ScreenImages, DrawBothHalvesAndTakeTheirPaletteLeavingTheCardBlack) {
    InitScreen();
    const std::string path = ::testing::TempDir() + "screens_test.dat";
    // The size is 2 leading bytes, 256 * 3 palette bytes and two halves of 160 * 200 pixels: 770 +
    // 32000 + 32000 = 64770.
    std::vector<std::uint8_t> image(64770, 0);
    image[0] = 64;
    image[1] = 200;
    image[2 + 3 * 9 + 0] = 64; // colour 9's red: out of range, taken as 0
    image[2 + 3 * 9 + 1] = 33;
    image[770 + 0] = 9;                // left half, (0, 0)
    image[770 + 199 * 160 + 159] = 10; // left half, (159, 199)
    image[32770 + 5 * 160 + 2] = 11;   // right half, (162, 5)
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 64770);
    FillRect(0, 0, 320, 240, FreeVideoOffset, 5);
    LoadScreenImage(path);
    EXPECT_EQ(GetPixel(0, 0, FreeVideoOffset), 9);
    EXPECT_EQ(GetPixel(159, 199, FreeVideoOffset), 10);
    EXPECT_EQ(GetPixel(162, 5, FreeVideoOffset), 11);
    EXPECT_EQ(GetPixel(1, 0, FreeVideoOffset), 0);
    EXPECT_EQ(GetPixel(0, 200, FreeVideoOffset), 5); // below the picture: untouched
    EXPECT_EQ(CurrentPalette.Colours[8][0], 0);
    EXPECT_EQ(CurrentPalette.Colours[8][1], 33);
    EXPECT_EQ(machine::Vga.Dac[9][1], 0); // the card is black until a fade-in

    // A short file: what is missing shows black; a missing file shows black everywhere.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 800);
    // Painting 5 again makes sure that a 0 read below was drawn by this load. The 800 bytes hold
    // the whole palette and the first 30 pixels.
    FillRect(0, 0, 320, 240, FreeVideoOffset, 5);
    LoadScreenImage(path);
    EXPECT_EQ(GetPixel(0, 0, FreeVideoOffset), 9);
    EXPECT_EQ(GetPixel(162, 5, FreeVideoOffset), 0);
    EXPECT_EQ(CurrentPalette.Colours[8][1], 33);
    std::remove(path.c_str());
    LoadScreenImage(path);
    EXPECT_EQ(GetPixel(0, 0, FreeVideoOffset), 0);
    EXPECT_EQ(CurrentPalette.Colours[8][1], 0);
}

TEST(SpriteTable, PreparesEachPictureOnceAndKnowsItsSize) {
    for (int n = 1; n <= 56; ++n) PrepareSprite(n);
    EXPECT_EQ(SpriteWidth[13], 32);
    EXPECT_EQ(SpriteHeight[13], 23);
    EXPECT_EQ(SpriteWidth[30], 104);
    EXPECT_EQ(SpriteHeight[52], 50);
    // Numbers 14 and 27 have no picture, and PrepareSprite has to pass over them.
    EXPECT_EQ(SpriteImage[14], nullptr);
    EXPECT_EQ(SpriteImage[27], nullptr);
    // Planar form: the width byte now counts 4-pixel columns.
    EXPECT_EQ(SpriteImage[13][0], 8);
    // Two size bytes come before the 108 * 108 pixels. Converting a second time would reorder
    // them, so the bytes must stay equal.
    std::vector<std::uint8_t> before(SpriteImage[16], SpriteImage[16] + 108 * 108 + 2);
    PrepareSprite(16);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), SpriteImage[16]));
}

TEST(SpriteTable, AssigningAShipAgainReleasesTheOldBuffer) {
    const int held = ShipWorkBuffersHeld();
    AssignShipImage(3, 80);
    const int afterFirst = ShipWorkBuffersHeld();
    // An earlier test may already have filled this slot, so the first assignment adds one buffer
    // at most. The second must add none.
    EXPECT_LE(afterFirst, held + 1);
    AssignShipImage(5, 80);
    EXPECT_EQ(ShipWorkBuffersHeld(), afterFirst);
    EXPECT_EQ(SpriteImage[80], ShipPictures[5]);
    // Two size bytes, 40 rows of 80 and 40 more bytes: the pointer aims at the middle of the
    // picture, not at its first pixel as entry 81 does.
    EXPECT_EQ(PixelPointer[80], ShipPictures[5] + 2 + 40 * 80 + 40);
    EXPECT_EQ(SpriteWidth[81], 56);
    EXPECT_EQ(SpriteImage[81][0], 56);
    EXPECT_EQ(SpriteImage[81][1], 56);
    EXPECT_EQ(PixelPointer[81], SpriteImage[81] + 2);
}

TEST(MenuBanner, ClearsBothPagesAndDrawsTheBannerOnTheBackground) {
    InitScreen();
    FillRect(0, 0, 320, 240, VisiblePage, 9);
    FillRect(0, 0, 320, 240, FreeVideoOffset, 9);
    DrawMenuBanner("title2.dat");
    EXPECT_EQ(GetPixel(100, 100, VisiblePage), 0);
    EXPECT_EQ(GetPixel(100, 100, FreeVideoOffset), 0);
    // Counts matching pixels so that one check covers all 15360. Multiplying by the comparison
    // drops the half that x is not in, and the 2 skips the size bytes.
    int banner = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 320; ++x)
            banner += GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), FreeVideoOffset) ==
                      TitleBannerLeft[2 + (x % 160) + y * 160] * (x < 160) +
                          TitleBannerRight[2 + (x % 160) + y * 160] * (x >= 160);
    EXPECT_EQ(banner, 320 * 48);
    EXPECT_EQ(machine::Vga.Dac[1][0], 0); // left dark for the screen's own fade-in
}
