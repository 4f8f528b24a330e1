// The contact sheet: every built-in picture at twice its size through the palette it is shown
// with, the stencil, the font, the three screens and the palettes, in one PNG for review.
// The PNG encoder is our own: one deflate block with the fixed codes and a greedy matcher.
#include <algorithm>
#include <array>
#include <cstdio>

#include "art.h"
#include "mkdata.h"

namespace {

// --- PNG ---------------------------------------------------------------------------------

struct BitWriter {
    std::vector<std::uint8_t> Out;
    std::uint32_t Acc = 0;
    int Bits = 0;
    void Put(std::uint32_t v, int n) { // least significant bit first
        for (int i = 0; i < n; ++i) {
            Acc |= ((v >> i) & 1u) << Bits;
            if (++Bits == 8) {
                Out.push_back(std::uint8_t(Acc));
                Acc = 0;
                Bits = 0;
            }
        }
    }
    void PutCode(std::uint32_t code, int n) { // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) Put((code >> i) & 1u, 1);
    }
    void Flush() {
        if (Bits) Out.push_back(std::uint8_t(Acc));
        Acc = 0;
        Bits = 0;
    }
};

void Literal(BitWriter& w, int v) {
    if (v < 144)
        w.PutCode(0x30 + v, 8);
    else if (v < 256)
        w.PutCode(0x190 + (v - 144), 9);
    else if (v < 280)
        w.PutCode(v - 256, 7);
    else
        w.PutCode(0xC0 + (v - 280), 8);
}

const int LenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    BitWriter w;
    w.Put(1, 1); // last block
    w.Put(1, 2); // fixed codes
    const int hashSize = 1 << 15, window = 32768;
    std::vector<int> head(hashSize, -1), prev(data.size(), -1);
    auto hash = [&](std::size_t i) {
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (hashSize - 1);
    };
    std::size_t i = 0;
    auto insert = [&](std::size_t at) {
        if (at + 2 < data.size()) {
            const int h = hash(at);
            prev[at] = head[h];
            head[h] = int(at);
        }
    };
    while (i < data.size()) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < data.size()) {
            int cand = head[hash(i)];
            for (int tries = 0; cand >= 0 && tries < 48 && int(i) - cand <= window;
                 ++tries, cand = prev[cand]) {
                int len = 0;
                const int limit = int(std::min<std::size_t>(258, data.size() - i));
                while (len < limit && data[cand + len] == data[i + len]) ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = int(i) - cand;
                    if (len == limit) break;
                }
            }
        }
        if (bestLen >= 3) {
            int c = 28;
            while (LenBase[c] > bestLen) --c;
            Literal(w, 257 + c);
            w.Put(std::uint32_t(bestLen - LenBase[c]), LenExtra[c]);
            int d = 29;
            while (DistBase[d] > bestDist) --d;
            w.PutCode(std::uint32_t(d), 5);
            w.Put(std::uint32_t(bestDist - DistBase[d]), DistExtra[d]);
            for (int k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            Literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    Literal(w, 256);
    w.Flush();
    return w.Out;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t c = k;
            for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    Be32(png, std::uint32_t(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    Be32(png, Crc(typed.data(), typed.size()));
}

} // namespace

std::vector<std::uint8_t> EncodePng(int w, int h, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(h) * (3 * w + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(y) * 3 * w,
                   rgb.begin() + std::ptrdiff_t(y + 1) * 3 * w);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    const std::vector<std::uint8_t> body = Deflate(raw);
    z.insert(z.end(), body.begin(), body.end());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    Be32(ihdr, std::uint32_t(w));
    Be32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

namespace {

// --- the sheet ---------------------------------------------------------------------------

struct Sheet {
    int W, H;
    std::vector<std::uint8_t> Rgb;
    Sheet(int w, int h) : W(w), H(h), Rgb(std::size_t(w) * h * 3, 0) {
        for (std::size_t i = 0; i < Rgb.size(); i += 3) {
            Rgb[i] = 28;
            Rgb[i + 1] = 30;
            Rgb[i + 2] = 36;
        }
    }
    void Put(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        const std::size_t i = (std::size_t(y) * W + x) * 3;
        Rgb[i] = std::uint8_t(r);
        Rgb[i + 1] = std::uint8_t(g);
        Rgb[i + 2] = std::uint8_t(b);
    }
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
    for (int y = 0; y < p.H * scale; ++y)
        for (int x = 0; x < p.W * scale; ++x) {
            const std::uint8_t c = p.Get(x / scale, y / scale);
            if (c || !checker)
                s.Put(x0 + x, y0 + y, pal[c]);
            else {
                const int v = ((x / 4 + y / 4) & 1) ? 14 : 6;
                s.Put(x0 + x, y0 + y, v, v, v + 4);
            }
        }
}

struct Flow {
    int X, Y, Left, Right, RowH = 0;
    void Place(int w, int h, int& x, int& y) {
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
    const int w = std::max(p.W * scale, int(label.size()) * 10), h = p.H * scale + 18;
    f.Place(w, h, x, y);
    if (!s) return;
    Show(*s, p, pal, x, y, scale);
    Text(*s, x, y + p.H * scale + 4, label);
}

int Layout(Sheet* s, const BuiltinArt& art) {
    const Palette battle = BattlePalette(), menu = MenuPalette(), scroller = ScrollerPalette();
    const int width = 1400;
    Flow f{16, 44, 16, width - 16};
    if (s) Text(*s, 16, 12, "DRELLVANE - BUILT-IN PICTURES, SCREENS AND PALETTES", 3);
    auto heading = [&](const std::string& t) {
        f.Y = f.Bottom();
        f.X = f.Left;
        f.RowH = 0;
        if (s) Text(*s, 16, f.Y, t, 3);
        f.Y += 28;
    };
    heading("SPRITES 1-56 (BATTLE PALETTE, 2X)");
    for (int n = 1; n <= 56; ++n) {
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
            for (int k = 0; k < r[0]; ++k) pts.push_back({r[1 + 2 * k] + 10.0, r[2 + 2 * k] + 1.0});
            FillPolygon(stencil, pts, 0);
        }
        Tile(s, f, stencil, scroller, "35 SHAPES (640x50 UNITS, 2X)");
    }
    heading("SCREEN IMAGES: QOX.DAT, BACK.DAT, TITLE.DAT");
    for (const ScreenImage& img : {MakeSplashScreen(), MakeBackScreen(), MakeTitleScreen()}) {
        int x, y;
        f.Place(320, 200, x, y);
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

bool MakeSheet(const MkdataPaths&, const std::string& pngFile) {
    const BuiltinArt art = MakeBuiltinArt();
    const int height = Layout(nullptr, art);
    Sheet sheet(1400, height);
    Layout(&sheet, art);
    return WriteFileBytes(pngFile, EncodePng(sheet.W, sheet.H, sheet.Rgb));
}
