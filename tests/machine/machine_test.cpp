// The machine under the game: retrace clock, frame store, keyboard queue, console, memory
// stores, screenshots.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/files/png.h"
#include "machine/machine.h"
#include "machine/pc/clock.h"
#include "machine/pc/console.h"
#include "machine/pc/input.h"
#include "machine/pc/memory.h"
#include "machine/pc/video.h"
#include "machine/runtime/arith.h"

using namespace machine;

namespace {

// Brings the machine's global state back to a known point before each test, since the tests share
// one clock, display, event list and keyboard queue.
struct Headless : ::testing::Test {
    void SetUp() override {
        detail::UseVirtualTime(true);
        SetDisplay(Display::Text);
        // Leftover events are taken in before the flush, so that any keystrokes they produce are
        // in the queue when it is emptied.
        TakeInEvents();
        KeyboardQueueFlush();
        // A key an earlier test left down would go on repeating as virtual time advances, so each
        // one still held is released, and the releases are taken in below.
        for (int m = 1; m < 128; ++m)
            if (KeyHeld(static_cast<std::uint8_t>(m))) PostKey(static_cast<std::uint8_t>(m), false);
        TakeInEvents();
        SetKeyboardVector(BiosKeyboardInterrupt);
    }
};

} // namespace

TEST_F(Headless, RetraceRateFollowsTheDisplay) {
    struct Case {
        Display Mode;
        std::uint64_t Hz;
    };
    for (const Case c :
         {Case{Display::Graphics240, 60}, Case{Display::Graphics200, 70}, Case{Display::Text, 70}}) {
        // The first wait ends on a retrace of the new rate, so the 120 waits that follow span
        // whole periods only.
        SetDisplay(c.Mode);
        WaitRetrace(); // onto the grid
        const std::uint64_t t0 = detail::TimeNanos();
        const std::uint32_t n0 = RetraceCount();
        for (int i = 0; i < 120; ++i) WaitRetrace();
        EXPECT_EQ(RetraceCount() - n0, 120u);
        // At 60 Hz the span is 2,000,000,000 ns; at 70 Hz it is 1,714,285,714.29 ns, which is no
        // whole number, hence the tolerance of 2.
        const std::uint64_t elapsed = detail::TimeNanos() - t0;
        // 120 retraces are exactly 120 / rate seconds, to the nanosecond's rounding.
        EXPECT_NEAR(static_cast<double>(elapsed), 120e9 / static_cast<double>(c.Hz), 2.0);
    }
}

TEST_F(Headless, WaitRetraceDuringARetraceWaitsForTheNextOne) {
    SetDisplay(Display::Graphics240);
    WaitRetrace();
    ASSERT_TRUE(InRetrace());
    const std::uint32_t n = RetraceCount();
    // The retrace is still on when this call begins, so returning at once would leave the count at
    // n.
    WaitRetrace();
    EXPECT_EQ(RetraceCount(), n + 1);
    // 5,000 of the roughly 16,667 microseconds in a 60 Hz frame, so the clock stops between two
    // retraces.
    AdvanceVirtualTime(5000); // well into the frame
    EXPECT_FALSE(InRetrace());
}

TEST_F(Headless, TimeListenersSeeVirtualTimeMove) {
    // The listener captures nothing and can reach this vector only because it is static. A static
    // outlives one run of the test, so it is cleared before use.
    static std::vector<std::uint64_t> seen;
    seen.clear();
    auto listener = [](std::uint64_t us) { seen.push_back(us); };
    AddTimeListener(listener);
    const std::uint64_t before = TimeMicros();
    AdvanceVirtualTime(1000);
    AdvanceVirtualTime(0); // no move, no call
    RemoveTimeListener(listener);
    // The clock moves once more after the removal; a listener still attached would make the size
    // 2.
    AdvanceVirtualTime(1000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], before + 1000);
}

TEST_F(Headless, VisiblePictureComesFromStartAddressPanningAndDac) {
    SetDisplay(Display::Graphics240);
    // 80 bytes a row in each of four planes make the 320 pixels of the width.
    Vga.RowBytes = 80;
    Vga.MapMask = 0x0F;
    for (auto& p : Vga.Planes) std::fill(std::begin(p), std::end(p), 0);
    Vga.Dac[0][0] = Vga.Dac[0][1] = Vga.Dac[0][2] = 0;
    // A six-bit DAC level v is shown as (v << 2) | (v >> 4), so that full scale stays full scale:
    // 63 gives 252 + 3 = 255, and 32 gives 128 + 2 = 130.
    Vga.Dac[5][0] = 63; // red, full
    Vga.Dac[5][1] = 0;
    Vga.Dac[5][2] = 0;
    Vga.Dac[9][0] = 0;
    Vga.Dac[9][1] = 0;
    Vga.Dac[9][2] = 32; // blue, about half: 32 -> 130
    // Pixel (x, y) of a page at P lies in plane x mod 4 at P + y * 80 + x / 4.
    const std::uint16_t page = 19280;
    // Column 9 lies in plane 9 mod 4 = 1, at byte 9 / 4 = 2 of its row; row 3 adds 240, so the
    // offset is 19280 + 242 = 19522.
    Vga.Planes[1][page + 3 * 80 + 2] = 5; // pixel (9, 3)
    Vga.Planes[3][0] = 9;                 // offset 0 of plane 3, reached by wrapping below
    Vga.StartAddress = page;
    Vga.PelPanning = 0;
    // Sized for the largest picture, the 640 by 400 text screen, and static to keep 768,000 bytes
    // off the stack.
    static std::uint8_t rgb[640 * 400 * 3];
    int w = 0, h = 0;
    RenderVisible(rgb, w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    auto px = [&](int x, int y) { return rgb + (y * w + x) * 3; };
    EXPECT_EQ(px(9, 3)[0], 255);
    EXPECT_EQ(px(9, 3)[1], 0);
    EXPECT_EQ(px(8, 3)[0], 0);
    // Panning by 2 (one pixel) moves the picture one pixel left.
    Vga.PelPanning = 2;
    RenderVisible(rgb, w, h);
    EXPECT_EQ(px(8, 3)[0], 255);
    EXPECT_EQ(px(9, 3)[0], 0);
    // A start address near the top of the window wraps round to offset 0.
    Vga.PelPanning = 0;
    // Pixels 0 to 3 of the first row come from offset 0xFFFF, pixels 4 to 7 from the next one,
    // which must be 0 in sixteen bits.
    Vga.StartAddress = 0xFFFF;
    RenderVisible(rgb, w, h);
    EXPECT_EQ(px(7, 0)[2], 130); // x 7: plane 3, offset 0xFFFF + 1 = 0
    SetDisplay(Display::Graphics200);
    RenderVisible(rgb, w, h);
    EXPECT_EQ(h, 200);
}

// The window's pixels are, pixel for pixel, the DAC colour of plane (x + shift) mod 4 at
// start + y * RowBytes + (x + shift) / 4 (wrapping at 64 KiB), whatever the picture: runs of
// one colour, noise, every panning, and start addresses that wrap inside a row.
TEST_F(Headless, ConvertedFrameMatchesThePlanesPixelForPixel) {
    SetDisplay(Display::Graphics240);
    Vga.RowBytes = 80;
    // The mask keeps each level within the DAC's six bits.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) Vga.Dac[i][c] = static_cast<std::uint8_t>((i * 13 + c * 29) & 63);
    std::uint32_t seed = 12345;
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 65536; ++i) {
            // The fixed seed gives the same picture on every run. Unsigned overflow wraps by
            // definition, and the top byte is used because the low bits of such a generator repeat
            // after short periods.
            seed = seed * 1103515245u + 12345u;
            // Long runs of 0 with short bursts of noise, as in a battle frame.
            Vga.Planes[p][i] = (i / 37) % 3 == 0 ? static_cast<std::uint8_t>(seed >> 24)
                               : (i / 500) % 2   ? 7
                                                 : 0;
        }
    static std::uint32_t argb[640 * 400];
    static std::uint8_t idx[640 * 400];
    std::uint8_t palette[256][3];
    // 65456 ends the first row exactly at 65535, so only panning carries it over the edge. 65495
    // wraps inside that row, and 65535 after its first four pixels. 55936 wraps between rows: row
    // 119 starts at 65456, row 120 at 0.
    for (const std::uint16_t start : {0, 19280, 65535 - 79, 65535 - 40, 65535, 65536 - 80 * 120}) {
        // The register counts two to a pixel, so these are shifts of 0, 1, 2 and 3 pixels.
        for (const std::uint8_t pan : {0, 2, 4, 6}) {
            Vga.StartAddress = start;
            Vga.PelPanning = pan;
            int w = 0, h = 0, colours = 0;
            // Here the caller gives the row pitch, 640 pixels, though only 320 are shown; the
            // indexed picture is packed at its own width. That is why the two checks below step by
            // 640 and by 320.
            RenderVisibleArgb(argb, 640, w, h);
            ASSERT_EQ(w, 320);
            ASSERT_EQ(h, 240);
            RenderVisibleIndexed(idx, w, h, palette, colours);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // With panning the last pixels come from beyond the row's 80 bytes: at pan 6,
                    // x = 319 becomes 322, which is plane 2, byte 80.
                    const int lx = x + pan / 2;
                    const std::uint8_t i =
                        Vga.Planes[lx & 3][static_cast<std::uint16_t>(start + y * 80 + (lx >> 2))];
                    const auto e = [&](int c) {
                        return static_cast<std::uint32_t>((Vga.Dac[i][c] << 2) | (Vga.Dac[i][c] >> 4));
                    };
                    ASSERT_EQ(argb[y * 640 + x], 0xFF000000u | (e(0) << 16) | (e(1) << 8) | e(2))
                        << "start " << start << " pan " << int(pan) << " at " << x << "," << y;
                    ASSERT_EQ(idx[y * 320 + x], i)
                        << "start " << start << " pan " << int(pan) << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(Headless, KeystrokesCarryCharacterCodes) {
    struct Case {
        std::uint8_t Make;
        bool Shift, Ctrl, Extended;
        std::uint8_t Char;
    };
    // Extended 0x48 and 0x3B have no character, so Char is 0 and only Scan tells them apart. Ctrl
    // turns G, code 71, into 71 - 64 = 7. Shift with 0x28 gives the double quote, as on a US
    // keyboard.
    const Case cases[] = {
        {0x1E, false, false, false, 'a'}, {0x1E, true, false, false, 'A'}, {0x22, false, true, false, 7},
        {0x01, false, false, false, 27},  {0x1C, false, false, false, 13}, {0x0E, false, false, false, 8},
        {0x48, false, false, true, 0},    {0x3B, false, false, false, 0},  {0x02, true, false, false, '!'},
        {0x39, false, false, false, ' '}, {0x28, true, false, false, '"'},
    };
    for (const Case& c : cases) {
        // Modifiers go down before the key and come up after it, so they are held at the moment
        // the character is chosen.
        if (c.Shift) PostKey(0x2A, true);
        if (c.Ctrl) PostKey(0x1D, true);
        PostKey(c.Make, true, c.Extended);
        PostKey(c.Make, false, c.Extended);
        if (c.Ctrl) PostKey(0x1D, false);
        if (c.Shift) PostKey(0x2A, false);
        // No TakeInEvents comes first: the posted keys must be visible to the queue calls without
        // it.
        ASSERT_TRUE(KeyboardQueueReady()) << int(c.Make);
        const Keystroke k = KeyboardQueueRead();
        EXPECT_EQ(k.Char, c.Char) << int(c.Make);
        EXPECT_EQ(k.Scan, c.Make);
        EXPECT_FALSE(KeyboardQueueReady()) << "modifiers give no keystroke";
    }
}

TEST_F(Headless, HeldKeyRepeatsAfterHalfASecond) {
    PostKey(0x1E, true);
    TakeInEvents();
    EXPECT_EQ(KeyboardQueueCount(), 1);
    AdvanceVirtualTime(400000);
    TakeInEvents();
    EXPECT_EQ(KeyboardQueueCount(), 1) << "no repeat before the delay";
    // The total is now 400,000 + 100,000 + 184,000 = 684,000 microseconds, exactly when the third
    // repeat falls due. One TakeInEvents has to deliver all three repeats that came due in the
    // step.
    AdvanceVirtualTime(100000 + 92000 * 2);
    TakeInEvents();
    EXPECT_EQ(KeyboardQueueCount(), 4); // the press, then repeats at 500, 592 and 684 ms
    // The release is taken in before the clock moves; the second that follows would have room for
    // ten more repeats.
    PostKey(0x1E, false);
    TakeInEvents();
    AdvanceVirtualTime(1000000);
    TakeInEvents();
    EXPECT_EQ(KeyboardQueueCount(), 4) << "a released key stops repeating";
}

TEST_F(Headless, QueueHoldsFifteenKeystrokesAndFlushEmptiesIt) {
    // Five more than the queue can hold. The first one read back is still 'a', so an overfull
    // queue does not overwrite its oldest entry.
    for (int i = 0; i < 20; ++i) PostKeystroke(static_cast<std::uint8_t>('a' + i), 0);
    TakeInEvents();
    EXPECT_EQ(KeyboardQueueCount(), 15);
    EXPECT_EQ(KeyboardQueueRead().Char, 'a');
    // Fourteen keystrokes are left after the read, so the flush has something to remove.
    KeyboardQueueFlush();
    EXPECT_FALSE(KeyboardQueueReady());
}

TEST_F(Headless, ConsoleLineInputEdits) {
    ConsoleClear();
    ConsoleWrite("NAME? ");
    // "abd", Left, "c" -> "abcd"; Home, Del -> "bcd"; End, Backspace, "x" -> "bcx"; Enter.
    const std::uint8_t Left = 0x4B, Home = 0x47, Del = 0x53, End = 0x4F;
    // ConsoleReadLine returns only on Enter and nothing else runs to post keys meanwhile, so the
    // whole line is queued first: eleven keystrokes, within the fifteen the queue holds.
    for (char c : std::string("abd")) PostKeystroke(static_cast<std::uint8_t>(c), 0);
    PostKeystroke(0, Left);
    PostKeystroke('c', 0);
    PostKeystroke(0, Home);
    PostKeystroke(0, Del);
    PostKeystroke(0, End);
    PostKeystroke(8, 0x0E);
    PostKeystroke('x', 0);
    PostKeystroke(13, 0x1C);
    // The result is the typed text alone, though the prompt shares its row; Enter then moves the
    // cursor to row 2.
    EXPECT_EQ(ConsoleReadLine(20), "bcx");
    EXPECT_EQ(ConsoleRow(1), "NAME? bcx");
    EXPECT_EQ(ConsoleWhereY(), 2);
    // The length limit cuts, Esc clears.
    for (char c : std::string("abcdef")) PostKeystroke(static_cast<std::uint8_t>(c), 0);
    PostKeystroke(13, 0x1C);
    EXPECT_EQ(ConsoleReadLine(3), "abc");
    // Esc empties the line but does not end the call: typing goes on, and the same read returns
    // what follows.
    for (char c : std::string("zz")) PostKeystroke(static_cast<std::uint8_t>(c), 0);
    PostKeystroke(27, 1);
    PostKeystroke('q', 0);
    PostKeystroke(13, 0x1C);
    EXPECT_EQ(ConsoleReadLine(10), "q");
}

TEST_F(Headless, ConsoleScrollsAtTheBottom) {
    ConsoleClear();
    // Each line ends by moving the cursor down, so after 26 lines it would stand on row 27 of 25.
    // The screen has scrolled twice: line n is on row n - 2, and row 25 is blank.
    for (int i = 1; i <= 26; ++i) ConsoleWriteLine("line " + std::to_string(i));
    EXPECT_EQ(ConsoleRow(1), "line 3");
    EXPECT_EQ(ConsoleRow(24), "line 26");
    EXPECT_EQ(ConsoleRow(25), "");
    // Text mode set clears the screen and homes the cursor.
    SetDisplay(Display::Text);
    EXPECT_EQ(ConsoleRow(1), "");
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(Headless, TextScreenShowsTheGlyphs) {
    SetDisplay(Display::Text);
    ConsoleWrite("A");
    static std::uint8_t rgb[640 * 400 * 3];
    int w = 0, h = 0;
    RenderVisible(rgb, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    // A glyph is sixteen bytes, one for each pixel row from the top, with the leftmost pixel in
    // the highest bit.
    const std::uint8_t* glyph = ConsoleGlyph('A');
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = glyph[y] & (0x80 >> x);
            EXPECT_EQ(rgb[(y * 640 + x) * 3], on ? 0xAA : 0) << x << "," << y;
            lit += on;
        }
    // A blank glyph on a blank screen would pass every comparison above, so a fair number of lit
    // pixels is asked for too.
    EXPECT_GT(lit, 20);
    // Every printable character has a glyph; no two letters look alike.
    for (int c = 33; c < 127; ++c) {
        int bits = 0;
        for (int y = 0; y < 16; ++y)
            bits += __builtin_popcount(ConsoleGlyph(static_cast<std::uint8_t>(c))[y]);
        EXPECT_GT(bits, 0) << char(c);
    }
    // The range also takes in the six punctuation characters between 'Z' and 'a'. Starting b above
    // a compares each pair once.
    for (int a = 'A'; a <= 'z'; ++a)
        for (int b = a + 1; b <= 'z'; ++b)
            EXPECT_NE(0, std::memcmp(ConsoleGlyph(static_cast<std::uint8_t>(a)),
                                     ConsoleGlyph(static_cast<std::uint8_t>(b)), 16))
                << char(a) << char(b);
}

TEST(MemoryStores, XmsLimitRefusesAndMovesStayInsideBlocks) {
    // Sizes are in KB: two blocks of 307 make 614 and fit, while a third would need 921.
    XmsSetLimit(700);
    std::uint16_t a = 0, b = 0, c = 77;
    ASSERT_TRUE(XmsAllocate(a, 307));
    ASSERT_TRUE(XmsAllocate(b, 307));
    EXPECT_FALSE(XmsAllocate(c, 307));
    EXPECT_EQ(c, 77) << "a refusal leaves the handle alone";
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    std::vector<std::uint8_t> buffer(3138), back(3138);
    // Neighbouring bytes differ, so a copy shifted by a byte or two would not compare equal.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
    // The last image of a block ends at byte 313,799 of 314,368.
    EXPECT_TRUE(XmsMove(3138, 0, 0, buffer.data(), a, 99 * 3138, nullptr));
    // The same move the other way round. Handle 0 marks the side in ordinary memory, which is
    // given by its pointer instead of an offset.
    EXPECT_TRUE(XmsMove(3138, a, 99 * 3138, nullptr, 0, 0, back.data()));
    EXPECT_EQ(buffer, back);
    // The block has 307 * 1024 = 314,368 bytes. Starting 3,136 before its end, a move of 3,138
    // would run over by two.
    EXPECT_FALSE(XmsMove(3138, 0, 0, buffer.data(), a, 307 * 1024 - 3136, nullptr)) << "past the block's end";
    EXPECT_FALSE(XmsMove(3137, 0, 0, buffer.data(), a, 0, nullptr)) << "odd length";
    EXPECT_FALSE(XmsMove(2, 0, 0, buffer.data(), 999, 0, nullptr)) << "unknown handle";
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which looks like a place inside the block, so the end
    // must not be judged by a wrapped sum.
    EXPECT_FALSE(XmsMove(2, 0, 0, buffer.data(), a, 0xFFFFFFFFu, nullptr)) << "offset overflow";
    XmsFree(a);
    XmsFree(a); // twice: no harm
    // With b still held, only 86 KB would be left unless a's 307 KB had really come back.
    EXPECT_TRUE(XmsAllocate(c, 307));
    XmsFree(b);
    XmsFree(c);
    // The limit is global, so the small one must not stay in force for later tests.
    XmsSetLimit(16384);
}

TEST(MemoryStores, EmsPagesAndLimit) {
    EmsSetLimit(64); // four pages
    EXPECT_EQ(EmsTotalPages(), 4u);
    std::uint16_t h = 0, g = 0;
    ASSERT_TRUE(EmsAllocate(h, 3));
    // One page is left and two are asked for; the request is refused whole, and the free count
    // stays at 1.
    EXPECT_FALSE(EmsAllocate(g, 2));
    EXPECT_EQ(EmsFreePages(), 1u);
    // Pages of a handle count from 0, so three pages are 0 to 2 and asking for page 3 gives null.
    ASSERT_NE(EmsPage(h, 2), nullptr);
    EXPECT_EQ(EmsPage(h, 3), nullptr);
    // Written through one call and read through another: both must lead to the same memory, up to
    // the page's last byte.
    EmsPage(h, 2)[EmsPageSize - 1] = 42;
    EXPECT_EQ(EmsPage(h, 2)[EmsPageSize - 1], 42);
    EmsFree(h);
    EXPECT_EQ(EmsFreePages(), 4u);
    EmsSetLimit(4096);
}

namespace {

// A PNG as libpng reads it back: size, colour type, the pixels as stored (indices or RGB
// triples) and the palette, if any.
struct DecodedPng {
    bool Ok = false;
    int Width = 0, Height = 0, ColourType = -1;
    std::vector<std::uint8_t> Pixels;
    std::vector<std::array<std::uint8_t, 3>> Palette;
};

// Reads the whole file with libpng and copies what the tests compare. Ok stays false if the file
// cannot be opened or libpng reports an error, so callers assert it before looking at the rest.
DecodedPng DecodePng(const std::string& file) {
    DecodedPng d;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. It has to
    // be set before the reading calls, and this branch releases the reader and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        d.Ok = false;
        return d;
    }
    png_init_io(png, f);
    // No transformation is asked for, so palette pictures come back as indices and not as expanded
    // colours.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    d.Width = static_cast<int>(png_get_image_width(png, info));
    d.Height = static_cast<int>(png_get_image_height(png, info));
    d.ColourType = png_get_color_type(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    // The rows belong to libpng and go away with the read structure, so they are copied out before
    // it is destroyed. A row has one byte a pixel for 8-bit indices and three for RGB.
    for (int y = 0; y < d.Height; ++y) d.Pixels.insert(d.Pixels.end(), rows[y], rows[y] + rowBytes);
    png_colorp colours = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &colours, &n))
        for (int i = 0; i < n; ++i) d.Palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    d.Ok = true;
    return d;
}

} // namespace

// Screenshots are indexed-colour pictures carrying the frame's own palette: the DAC in
// graphics, the sixteen text colours on the text screen.
TEST_F(Headless, ScreenshotsCarryTheFramesIndicesAndPalette) {
    const std::string file = ::testing::TempDir() + "/machine_shot.png";
    SetDisplay(Display::Graphics240);
    // Red holds the low six bits of i and green its top two, as 0, 21, 42 or 63, so all 256
    // colours differ until one is doubled on purpose below.
    for (int i = 0; i < 256; ++i) {
        Vga.Dac[i][0] = static_cast<std::uint8_t>(i & 63);
        Vga.Dac[i][1] = static_cast<std::uint8_t>((i >> 6) * 21);
        Vga.Dac[i][2] = static_cast<std::uint8_t>((i * 5) & 63);
    }
    std::memcpy(Vga.Dac[200], Vga.Dac[10], 3); // one colour twice
    // Since 5 is odd, any 256 offsets in a row give every byte value, so index 200, the doubled
    // colour, is sure to be in the picture.
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 65536; ++i) Vga.Planes[p][i] = static_cast<std::uint8_t>(i * 5 + p * 17);
    Vga.StartAddress = 19280;
    Vga.PelPanning = 2;
    ASSERT_TRUE(WriteScreenshot(file));
    DecodedPng d = DecodePng(file);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.ColourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.Width, 320);
    ASSERT_EQ(d.Height, 240);
    ASSERT_EQ(d.Palette.size(), 256u);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            const int v = Vga.Dac[i][c];
            ASSERT_EQ(d.Palette[i][c], (v << 2) | (v >> 4)) << i;
        }
    // Pixel (x, y) is plane (x + 1) mod 4 at 19280 + 80 y + (x + 1) / 4 (panned by one pixel):
    // that index, or the first entry of the same colour.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The largest offset is 19280 + 80 * 239 + 80 = 38480, so no wrapping is needed here.
            const std::uint8_t i = Vga.Planes[(x + 1) & 3][19280 + 80 * y + (x + 1) / 4];
            ASSERT_EQ(d.Pixels[y * 320 + x], i == 200 ? 10 : i) << x << "," << y;
        }

    SetDisplay(Display::Text);
    ConsoleWrite("Indexed");
    ASSERT_TRUE(WriteScreenshot(file));
    d = DecodePng(file);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.ColourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.Width, 640);
    ASSERT_EQ(d.Height, 400);
    ASSERT_EQ(d.Palette.size(), 16u);
    EXPECT_EQ(d.Palette[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(d.Palette[7], (std::array<std::uint8_t, 3>{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(d.Palette[15], (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    // The same picture as the window is given, pixel for pixel.
    static std::uint32_t argb[640 * 400];
    int w = 0, h = 0;
    RenderVisibleArgb(argb, 640, w, h);
    int lit = 0;
    for (int p = 0; p < 640 * 400; ++p) {
        // at() throws on an index beyond the sixteen colours, so a bad pixel fails the test
        // instead of reading past the palette.
        const auto& c = d.Palette.at(d.Pixels[p]);
        ASSERT_EQ(0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2], argb[p]) << p;
        lit += d.Pixels[p] != 0;
    }
    EXPECT_GT(lit, 50); // the word is there
    std::remove(file.c_str());
}

// The writer's two forms read back exactly; a file that cannot be written says why.
TEST(Png, IndexedAndRgbPicturesReadBackExactly) {
    const std::string file = ::testing::TempDir() + "/machine_test.png";
    const std::uint8_t palette[3][3] = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
    const std::uint8_t indices[3 * 2] = {0, 1, 2, 2, 1, 0};
    std::string error;
    ASSERT_TRUE(WriteIndexedPng(file, IndexedPicture{3, 2, indices, palette, 3}, error)) << error;
    DecodedPng d = DecodePng(file);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.ColourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(d.Width, 3);
    EXPECT_EQ(d.Height, 2);
    // Six bytes for six pixels also shows that the indices are stored eight bits each: packed at
    // two bits, the two rows would read back as two bytes.
    EXPECT_EQ(d.Pixels, std::vector<std::uint8_t>(indices, indices + 6));
    ASSERT_EQ(d.Palette.size(), 3u);
    EXPECT_EQ(d.Palette[2], (std::array<std::uint8_t, 3>{1, 2, 3}));

    const std::uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // Written over the indexed file, so the checks below also show that the old picture and its
    // palette are gone.
    ASSERT_TRUE(WriteRgbPng(file, 2, 2, rgb, error)) << error;
    d = DecodePng(file);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.ColourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(d.Pixels, std::vector<std::uint8_t>(rgb, rgb + 12));
    EXPECT_TRUE(d.Palette.empty());
    std::remove(file.c_str());

    EXPECT_FALSE(WriteRgbPng(::testing::TempDir() + "/no/such/folder/x.png", 2, 2, rgb, error));
    EXPECT_NE(error.find("no/such/folder/x.png"), std::string::npos) << error;
}

// Reals become integers by truncation or by rounding half away from zero; one that does not
// fit 32 bits is run-time error 207, never an undefined conversion.
TEST(Arithmetic, TruncRoundAndTheirLimits) {
    struct Case {
        double X;
        int T, R;
    };
    // 2.5 rounds to 3, where rounding half to even would give 2. The last two cases are the ends
    // of the 32-bit range, which must still be accepted.
    for (const Case c :
         {Case{2.5, 2, 3}, Case{-2.5, -2, -3}, Case{-0.4, 0, 0}, Case{1e9 + 0.7, 1000000000, 1000000001},
          Case{2147483647.0, 2147483647, 2147483647}, Case{-2147483648.0, INT32_MIN, INT32_MIN}}) {
        EXPECT_EQ(Trunc(c.X), c.T) << c.X;
        EXPECT_EQ(Round(c.X), c.R) << c.X;
    }
    // Div cuts towards zero and Mod takes the sign of the dividend: -3 * 2 - 1 = -7. The Floor
    // pair rounds down and leaves a remainder from 0 up for a positive divisor: -1 * 4 + 3 = -1.
    EXPECT_EQ(Div(-7, 2), -3);
    EXPECT_EQ(Mod(-7, 2), -1);
    EXPECT_EQ(FloorDiv(-1, 4), -1);
    EXPECT_EQ(FloorMod(-1, 4), 3);
    // EXPECT_EXIT runs the call in a child process, so the exit with code 3 does not end the test
    // program, and matches the message against its error output. The value is one above the
    // largest int.
    EXPECT_EXIT(Trunc(2147483648.0), ::testing::ExitedWithCode(3), "runtime error 207");
    // Truncated this would still fit, but rounded it becomes -2147483649, one below the smallest
    // int, so the limit applies to the rounded value.
    EXPECT_EXIT(Round(-2147483648.6), ::testing::ExitedWithCode(3), "runtime error 207");
    // NaN compares false with every number, so a test for "too large or too small" alone would let
    // it through.
    EXPECT_EXIT(Trunc(std::nan("")), ::testing::ExitedWithCode(3), "runtime error 207");
}
