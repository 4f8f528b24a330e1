// The contact sheet: every built-in picture at twice its size through the palette it is shown
// with, the stencil, the font, the three screens and the palettes, in one PNG for review.
#include <algorithm>
#include <array>
#include <cstdio>

#include "art.h"
#include "machine/files/png.h"
#include "mkdata.h"

namespace {

// --- the sheet ---------------------------------------------------------------------------

struct Sheet {
    int W, H;
    // Three bytes per pixel, row by row from the top. The field hides the global type of the same
    // name inside the struct, so Put has to write ::Rgb.
    std::vector<std::uint8_t> Rgb;
    Sheet(int w, int h) : W(w), H(h), Rgb(std::size_t(w) * h * 3, 0) {
        for (std::size_t i = 0; i < Rgb.size(); i += 3) {
            Rgb[i] = 28;
            Rgb[i + 1] = 30;
            Rgb[i + 2] = 36;
        }
    }
    // Pixels outside the sheet are dropped, so callers can draw past an edge without a check of
    // their own.
    void Put(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        const std::size_t i = (std::size_t(y) * W + x) * 3;
        Rgb[i] = std::uint8_t(r);
        Rgb[i + 1] = std::uint8_t(g);
        Rgb[i + 2] = std::uint8_t(b);
    }
    // Palette levels run from 0 to 63. Multiplying before dividing keeps the integer result
    // accurate: 63 gives 255 and 31 gives 125.
    void Put(int x, int y, const ::Rgb& c) { Put(x, y, c.R * 255 / 63, c.G * 255 / 63, c.B * 255 / 63); }
};

void Text(Sheet& s, int x, int y, const std::string& t, int scale = 2) {
    for (char ch : t) {
        const Glyph& g = FontGlyph(ch);
        for (int r = 0; r < 6; ++r)
            for (int b = 0; b < 8; ++b)
                if (g.Rows[r] & (1u << b))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            s.Put(x + b * scale + dx, y + r * scale + dy, 230, 232, 240);
        x += g.Advance * scale;
    }
}

// A picture at `scale`, colour 0 shown as a dark checker so transparency reads.
void Show(Sheet& s, const Picture& p, const Palette& pal, int x0, int y0, int scale, bool checker = true) {
    // Walks the enlarged pixels and divides back to the source, so one source pixel fills a scale
    // x scale block.
    for (int y = 0; y < p.H * scale; ++y)
        for (int x = 0; x < p.W * scale; ++x) {
            const std::uint8_t c = p.Get(x / scale, y / scale);
            if (c || !checker)
                s.Put(x0 + x, y0 + y, pal[c]);
            else {
                // The squares are 4 sheet pixels wide at any scale, because x and y are already
                // enlarged.
                const int v = ((x / 4 + y / 4) & 1) ? 14 : 6;
                s.Put(x0 + x, y0 + y, v, v, v + 4);
            }
        }
}

// A cursor that sets boxes left to right in rows. X and Y are where the next box goes, and RowH is
// the tallest box so far in the current row.
struct Flow {
    int X, Y, Left, Right, RowH = 0;
    void Place(int w, int h, int& x, int& y) {
        // With Left 16 and Right 1384, boxes 160 wide start at 16, 188 and so on up to 1220, which
        // ends at 1380 and fits. The ninth would start at 1392, so it wraps to a new row. A box
        // wider than the row is still placed, at Left or beyond.
        if (X + w > Right) {
            X = Left;
            Y += RowH + 8;
            RowH = 0;
        }
        x = X;
        y = Y;
        X += w + 12;
        RowH = std::max(RowH, h);
    }
    int Bottom() const { return Y + RowH + 16; }
};

void Tile(Sheet* s, Flow& f, const Picture& p, const Palette& pal, const std::string& label, int scale = 2) {
    int x, y;
    // The label is allowed 10 pixels a character, and the 18 extra rows hold a gap of 4 and 12
    // rows of text.
    const int w = std::max(p.W * scale, int(label.size()) * 10), h = p.H * scale + 18;
    f.Place(w, h, x, y);
    // The place is taken before this test, so a measuring pass moves the cursor just as a drawing
    // pass does.
    if (!s) return;
    Show(*s, p, pal, x, y, scale);
    Text(*s, x, y + p.H * scale + 4, label);
}

// Runs in two ways: with a null sheet it only measures, otherwise it also draws. Both passes must
// make the same Place calls and cursor moves, or the returned height won't fit what is drawn.
int Layout(Sheet* s, const BuiltinArt& art) {
    const Palette battle = BattlePalette(), menu = MenuPalette(), scroller = ScrollerPalette();
    const int width = 1400;
    Flow f{16, 44, 16, width - 16};
    if (s) Text(*s, 16, 12, "DRELLVANE - BUILT-IN PICTURES, SCREENS AND PALETTES", 3);
    auto heading = [&](const std::string& t) {
        // Bottom needs the old RowH, so Y moves below the open row before RowH is cleared.
        f.Y = f.Bottom();
        f.X = f.Left;
        f.RowH = 0;
        if (s) Text(*s, 16, f.Y, t, 3);
        f.Y += 28;
    };
    heading("SPRITES 1-56 (BATTLE PALETTE, 2X)");
    for (int n = 1; n <= 56; ++n) {
        // An empty slot has width 0 and takes no room.
        if (!art.Sprites[n].W) continue;
        Tile(s, f, art.Sprites[n], battle,
             std::to_string(n) + " " + std::to_string(art.Sprites[n].W) + "x" +
                 std::to_string(art.Sprites[n].H),
             n <= 12 || n == 29 || n == 26 || n == 25 ? 4 : 2);
    }
    heading("SHIP PICTURES 1-9 (80x80, 2X)");
    for (int c = 1; c <= 9; ++c) Tile(s, f, art.Ships[c], battle, "SHIP " + std::to_string(c));
    heading("SHIPS AS THE BATTLE SHOWS THEM (56x56 AND 14x14)");
    for (int c = 1; c <= 9; ++c) {
        Picture small(56, 56), tiny(14, 14);
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 56; ++x) small.Set(x, y, art.Ships[c].Get(12 + x, 12 + y));
        // Takes one pixel from each 4x4 block, at offset 1; the last index is 13 * 4 + 1 = 53,
        // inside the 56.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) tiny.Set(x, y, small.Get(x * 4 + 1, y * 4 + 1));
        Tile(s, f, small, battle, std::to_string(c));
        Tile(s, f, tiny, battle, "", 1);
    }
    heading("INTRO LOGOS 1-6 (SCROLLER PALETTE, 2X)");
    for (int n = 1; n <= 6; ++n)
        Tile(s, f, art.Logos[n], scroller,
             "LOGO " + std::to_string(n) + " " + std::to_string(art.Logos[n].W) + "x" +
                 std::to_string(art.Logos[n].H));
    heading("TITLE BANNER, LEFT AND RIGHT HALVES (MENU PALETTE, 2X)");
    Picture banner(320, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 160; ++x) {
            banner.Set(x, y, art.BannerLeft.Get(x, y));
            banner.Set(160 + x, y, art.BannerRight.Get(x, y));
        }
    Tile(s, f, banner, menu, "BANNER 2 x 160x48");
    heading("FONT (6 ROWS, 4X) AND SCROLLER STENCIL");
    {
        Picture glyphs(16 * 8, 6 * 8);
        // Sixteen codes to a row in 8x8 cells, so i = 95 is code 127 in column 15 of row 5.
        for (int i = 0; i < 96; ++i)
            DrawSmallText(glyphs, (i % 16) * 8 + 1, (i / 16) * 8 + 1, std::string(1, char(32 + i)), 15);
        Tile(s, f, glyphs, battle, "CODES 32-127", 4);
        Picture sample(300, 30);
        DrawSmallText(sample, 2, 2, "Your Ship   DRELLVANE MAINMENU   LOADING - 42%", 15);
        DrawSmallText(sample, 2, 12, "The quick brown fox jumps over the lazy dog.", 53);
        DrawSmallText(sample, 2, 22, "PASSWORD FOR THIS LEVEL - IRON TIDE", 46);
        Tile(s, f, sample, battle, "SAMPLE", 2);
        // The stencil as the scroller shows it: the background through the letters.
        const ScreenImage back = MakeBackScreen();
        Picture stencil(660, 52);
        for (int y = 0; y < 52; ++y)
            for (int x = 0; x < 660; ++x) stencil.Set(x, y, back.Pixels.Get(x % 320, (y * 4) % 200));
        for (const auto& r : art.Scroller) {
            std::vector<Point> pts;
            // r[0] is the number of points, and x, y pairs follow it. The offsets leave a margin
            // round the shapes.
            for (int k = 0; k < r[0]; ++k) pts.push_back({r[1 + 2 * k] + 10.0, r[2 + 2 * k] + 1.0});
            FillPolygon(stencil, pts, 0);
        }
        Tile(s, f, stencil, scroller, "35 SHAPES (640x50 UNITS, 2X)");
    }
    heading("SCREEN IMAGES: QOX.DAT, BACK.DAT, TITLE.DAT");
    for (const ScreenImage& img : {MakeSplashScreen(), MakeBackScreen(), MakeTitleScreen()}) {
        int x, y;
        f.Place(320, 200, x, y);
        // No checker here: colour 0 is part of a full screen and shows as its palette colour.
        if (s) Show(*s, img.Pixels, img.Colours, x, y, 1, false);
    }
    heading("PALETTES: PAL1.PAL (BATTLE), PAL3.PAL (MENUS), BACK.DAT (SCROLLER)");
    for (const Palette* pal : {&battle, &menu, &scroller}) {
        int x, y;
        f.Place(16 * 14, 16 * 14, x, y);
        if (!s) continue;
        for (int i = 0; i < 256; ++i)
            for (int dy = 0; dy < 12; ++dy)
                for (int dx = 0; dx < 12; ++dx)
                    s->Put(x + (i % 16) * 14 + dx, y + (i / 16) * 14 + dy, (*pal)[i]);
    }
    return f.Bottom() + 8;
}

} // namespace

// Measures first, since the sheet's size is fixed when it is made, then draws. The width here must
// equal the one in Layout, as Put drops what falls outside. A failed write is reported on stderr
// and returns false.
bool MakeSheet(const MkdataPaths&, const std::string& pngFile) {
    const BuiltinArt art = MakeBuiltinArt();
    const int height = Layout(nullptr, art);
    Sheet sheet(1400, height);
    Layout(&sheet, art);
    // Three whole palettes side by side: more colours than one palette holds, so RGB.
    std::string error;
    const bool ok = machine::WriteRgbPng(pngFile, sheet.W, sheet.H, sheet.Rgb.data(), error);
    if (!ok) std::fprintf(stderr, "mkdata: %s\n", error.c_str());
    return ok;
}
