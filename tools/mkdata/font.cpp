// The game font, drawn by hand: 96 glyphs of 6 rows for the codes 32..127. Each glyph is written
// as its rows ("#" lit) including column 0, which stays empty except in f, j and t; the row
// length is the advance unless a glyph reaches past it (the right brace).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas.h"

namespace {

// One glyph as drawn: rows run from top to bottom with '|' between them, and a '#' in column n
// becomes bit n of its row.
struct GlyphArt {
    std::uint8_t Advance;
    const char* Rows;
};

const GlyphArt Art[96] = {
    {4, "....|....|....|....|....|...."},             // space
    {2, ".#|.#|.#|..|.#|.."},                         // !
    {4, ".#.#|.#.#|....|....|....|...."},             // "
    {6, "..#.#.|.#####|..#.#.|.#####|..#.#.|......"}, // #
    {6, "..####|.#.#..|..###.|...#.#|.####.|...#.."}, // $
    {6, ".##..#|.##.#.|...#..|..#.##|.#..##|......"}, // %
    {5, "..#..|.#.#.|..##.|.#..#|..##.|....#"},       // &
    {3, "..#|.#.|...|...|...|..."},                   // '
    {3, "..#|.#.|.#.|.#.|..#|..."},                   // (
    {3, ".#.|..#|..#|..#|.#.|..."},                   // )
    {6, "...#..|.#.#.#|..###.|.#.#.#|...#..|......"}, // *
    {6, "...#..|...#..|.#####|...#..|...#..|......"}, // +
    {3, "...|...|...|...|..#|.#."},                   // ,
    {6, "......|......|.####.|......|......|......"}, // -
    {3, "...|...|...|...|.#.|..."},                   // .
    {5, "....#|...#.|..#..|.#...|.#...|....."},       // /
    {5, "..##.|.#..#|.#.##|.##.#|..##.|....."},       // 0, slashed: an O has no stroke inside
    {5, "..#..|.##..|..#..|..#..|.###.|....."},       // 1
    {5, "..##.|.#..#|...#.|..#..|.####|....."},       // 2
    {5, ".###.|....#|..##.|....#|.###.|....."},       // 3
    {5, "...#.|..##.|.#.#.|.####|...#.|....."},       // 4
    {5, ".####|.#...|.###.|....#|.###.|....."},       // 5
    {5, "..##.|.#...|.###.|.#..#|..##.|....."},       // 6
    {5, ".####|....#|...#.|..#..|..#..|....."},       // 7
    {5, "..##.|.#..#|..##.|.#..#|..##.|....."},       // 8
    {5, "..##.|.#..#|..###|....#|..##.|....."},       // 9
    {3, "...|.#.|...|.#.|...|..."},                   // :
    {3, "...|..#|...|..#|.#.|..."},                   // ;
    {4, "...#|..#.|.#..|..#.|...#|...."},             // <
    {6, "......|.#####|......|.#####|......|......"}, // =
    {4, ".#..|..#.|...#|..#.|.#..|...."},             // >
    {5, "..##.|.#..#|...#.|.....|...#.|....."},       // ?
    {6, "..###.|.#...#|.#.###|.#.##.|.#....|..###."}, // @
    {5, "..##.|.#..#|.####|.#..#|.#..#|....."},       // A
    {5, ".###.|.#..#|.###.|.#..#|.###.|....."},       // B
    {5, "..###|.#...|.#...|.#...|..###|....."},       // C
    {5, ".###.|.#..#|.#..#|.#..#|.###.|....."},       // D
    {5, ".####|.#...|.###.|.#...|.####|....."},       // E
    {5, ".####|.#...|.###.|.#...|.#...|....."},       // F
    {5, "..###|.#...|.#.##|.#..#|..###|....."},       // G
    {5, ".#..#|.#..#|.####|.#..#|.#..#|....."},       // H
    {2, ".#|.#|.#|.#|.#|.."},                         // I
    {5, "....#|....#|....#|.#..#|..##.|....."},       // J
    {5, ".#..#|.#.#.|.##..|.#.#.|.#..#|....."},       // K
    {5, ".#...|.#...|.#...|.#...|.####|....."},       // L
    {6, ".#...#|.##.##|.#.#.#|.#...#|.#...#|......"}, // M
    {5, ".#..#|.##.#|.#.##|.#..#|.#..#|....."},       // N
    {5, "..##.|.#..#|.#..#|.#..#|..##.|....."},       // O
    {5, ".###.|.#..#|.###.|.#...|.#...|....."},       // P
    {5, "..##.|.#..#|.#..#|.#.##|..##.|....#"},       // Q: its tail leaves the ring, as no 0 does
    {5, ".###.|.#..#|.###.|.#.#.|.#..#|....."},       // R
    {5, "..###|.#...|..##.|....#|.###.|....."},       // S
    {4, ".###|..#.|..#.|..#.|..#.|...."},             // T
    {5, ".#..#|.#..#|.#..#|.#..#|..##.|....."},       // U
    {5, ".#..#|.#..#|.#..#|..##.|..##.|....."},       // V
    {6, ".#...#|.#...#|.#.#.#|.##.##|.#...#|......"}, // W
    {5, ".#..#|.#..#|..##.|.#..#|.#..#|....."},       // X
    {5, ".#..#|.#..#|..##.|..#..|..#..|....."},       // Y
    {5, ".####|....#|..##.|.#...|.####|....."},       // Z
    {4, ".##.|.#..|.#..|.#..|.##.|...."},             // [
    {4, ".#..|.#..|..#.|...#|...#|...."},             // backslash
    {4, ".##.|..#.|..#.|..#.|.##.|...."},             // ]
    {4, "..#.|.#.#|....|....|....|...."},             // ^
    {6, "......|......|......|......|......|.#####"}, // _
    {3, ".#.|..#|...|...|...|..."},                   // `
    {5, ".....|..###|.#..#|.#..#|..###|....."},       // a
    {5, ".#...|.###.|.#..#|.#..#|.###.|....."},       // b
    {5, ".....|..###|.#...|.#...|..###|....."},       // c
    {5, "....#|..###|.#..#|.#..#|..###|....."},       // d
    {5, ".....|..##.|.####|.#...|..###|....."},       // e
    {3, "..#|.#.|###|.#.|.#.|..."},                   // f
    {5, ".....|..###|.#..#|..###|....#|..##."},       // g
    {5, ".#...|.###.|.#..#|.#..#|.#..#|....."},       // h
    {2, ".#|..|.#|.#|.#|.."},                         // i
    {2, ".#|..|.#|.#|.#|#."},                         // j
    {5, ".#...|.#..#|.###.|.#.#.|.#..#|....."},       // k
    {2, ".#|.#|.#|.#|.#|.."},                         // l
    {6, "......|.####.|.#.#.#|.#.#.#|.#.#.#|......"}, // m
    {5, ".....|.###.|.#..#|.#..#|.#..#|....."},       // n
    {5, ".....|..##.|.#..#|.#..#|..##.|....."},       // o
    {5, ".....|.###.|.#..#|.###.|.#...|.#..."},       // p
    {5, ".....|..###|.#..#|..###|....#|....#"},       // q
    {4, "....|.#.#|.##.|.#..|.#..|...."},             // r
    {6, "......|..###.|.##...|...##.|.###..|......"}, // s
    {3, ".#.|###|.#.|.#.|..#|..."},                   // t
    {5, ".....|.#..#|.#..#|.#..#|..###|....."},       // u
    {5, ".....|.#..#|.#..#|..##.|..##.|....."},       // v
    {6, "......|.#...#|.#.#.#|.#.#.#|..#.#.|......"}, // w
    {5, ".....|.#..#|..##.|..##.|.#..#|....."},       // x
    {5, ".....|.#..#|.#..#|..###|....#|..##."},       // y
    {5, ".....|.####|...#.|..#..|.####|....."},       // z
    {4, "...#|..#.|.##.|..#.|...#|...."},             // {
    {2, ".#|.#|.#|.#|.#|.#"},                         // |
    {3, ".#..|..#.|...#|..#.|.#..|...."},             // }
    {5, ".....|..#.#|.#.#.|.....|.....|....."},       // ~
    {4, ".###|.###|.###|.###|.###|...."},             // the block of code 127
};

// Walks each drawing once, with '|' starting a new row and any other character taking up one
// column. The top row of 'A', "..##.", sets bits 2 and 3 and becomes 12.
std::array<Glyph, 96> BuildGlyphs() {
    std::array<Glyph, 96> glyphs{};
    for (int i = 0; i < 96; ++i) {
        glyphs[i].Advance = Art[i].Advance;
        int row = 0, col = 0;
        for (const char* p = Art[i].Rows; *p; ++p) {
            if (*p == '|') {
                ++row;
                col = 0;
                continue;
            }
            // The limits keep the write inside the six rows and the bit inside a byte; anything
            // drawn beyond them would be dropped.
            if (*p == '#' && row < 6 && col < 8) glyphs[i].Rows[row] |= std::uint8_t(1u << col);
            ++col;
        }
    }
    return glyphs;
}

const std::array<Glyph, 96>& Glyphs() {
    // Built on the first call and shared from then on, so the references FontGlyph hands out stay
    // valid until the program ends.
    static const std::array<Glyph, 96> glyphs = BuildGlyphs();
    return glyphs;
}

} // namespace

const Glyph& FontGlyph(char c) {
    // Going through unsigned char keeps codes above 127 from turning negative where char is
    // signed. Codes outside 32..127 fall back to index 0, the space, so they still take up 4
    // pixels.
    const int i = static_cast<unsigned char>(c) - 32;
    return Glyphs()[(i >= 0 && i < 96) ? i : 0];
}

std::vector<std::uint8_t> FontDescriptorBytes() {
    // Four leading bytes, then seven for each glyph (six rows and the advance): 4 + 96 * 7 = 676,
    // the size CheckArt insists on. The glyphs must stay in code order.
    std::vector<std::uint8_t> out = {32, 0, 6, 0};
    for (const Glyph& g : Glyphs()) {
        out.insert(out.end(), g.Rows.begin(), g.Rows.end());
        out.push_back(g.Advance);
    }
    return out;
}

// Adds up the same advances DrawSmallText steps by, so the two agree on where the text ends: "AI"
// is 5 + 2 = 7. An empty string is 0 wide.
int SmallTextWidth(const std::string& s) {
    int w = 0;
    for (char c : s) w += FontGlyph(c).Advance;
    return w;
}

// Sets only the lit pixels and leaves the background as it was. Picture::Set clips, so text may
// start or end outside the picture.
void DrawSmallText(Picture& p, int x, int y, const std::string& s, std::uint8_t c) {
    for (char ch : s) {
        const Glyph& g = FontGlyph(ch);
        // All eight bits are tested rather than just the advance, because a glyph may reach past
        // its advance; the right brace has a pixel in column 3 with an advance of 3.
        for (int r = 0; r < 6; ++r)
            for (int b = 0; b < 8; ++b)
                if (g.Rows[r] & (1u << b)) p.Set(x + b, y + r, c);
        x += g.Advance;
    }
}

// The strokes of a glyph: every lit pixel joins its lit neighbours to the right and below, and
// diagonally where no square path exists, so the letters keep their shape when enlarged.
static void GlyphStrokes(const Glyph& g, double ox, double scale, std::vector<std::array<double, 4>>& segs) {
    // Positions outside the glyph count as unlit, so the neighbour tests below need no special
    // cases at the borders.
    auto lit = [&](int x, int y) { return x >= 0 && x < 8 && y >= 0 && y < 6 && (g.Rows[y] & (1u << x)); };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            if (!lit(x, y)) continue;
            const double px = ox + x * scale, py = y * scale;
            bool joined = false;
            auto join = [&](int dx, int dy) {
                segs.push_back({px, py, px + dx * scale, py + dy * scale});
                joined = true;
            };
            // Looking only right and down makes each straight pair once, from its left or upper
            // pixel.
            if (lit(x + 1, y)) join(1, 0);
            if (lit(x, y + 1)) join(0, 1);
            // A diagonal is added only when neither pixel beside it is lit; otherwise two straight
            // strokes already link the pair and the diagonal would fill in the corner. In '/', the
            // pixel at column 4 of row 0 joins column 3 of row 1 this way.
            if (lit(x + 1, y + 1) && !lit(x + 1, y) && !lit(x, y + 1)) join(1, 1);
            if (lit(x - 1, y + 1) && !lit(x - 1, y) && !lit(x, y + 1)) join(-1, 1);
            // A pixel with no lit neighbour, such as the full stop, becomes a stroke of no length,
            // which the mask renders as a round dot. The left and upper neighbours are checked
            // too, since a stroke coming from them leaves joined false here.
            if (!joined && !lit(x - 1, y) && !lit(x, y - 1) && !lit(x - 1, y - 1) && !lit(x + 1, y - 1))
                segs.push_back({px, py, px, py});
        }
}

// The strokes of a letter of the big lettering. Most come from the glyph's pixels; the V is
// drawn as two straight diagonals meeting in a point, since its four columns have no middle
// pixel and the pixel V, enlarged, closes into a stem and reads as a Y.
static void LetterStrokes(char c, double ox, double scale, std::vector<std::array<double, 4>>& segs) {
    if (c == 'V') {
        // The ends match the pixel V: columns 1 and 4, rows 0 to 4. The advance and lowest row
        // that MakeLettering takes from the glyph therefore still fit these strokes.
        const double left = ox + 1 * scale, right = ox + 4 * scale, mid = ox + 2.5 * scale;
        const double top = 0, bottom = 4 * scale;
        segs.push_back({left, top, mid, bottom});
        segs.push_back({right, top, mid, bottom});
        return;
    }
    GlyphStrokes(FontGlyph(c), ox, scale, segs);
}

// Must agree with where MakeLettering places its strokes. For "V" at scale 10, weight 4 and
// spacing 1 it gives 50 - 20 + 4 + 2 = 36; the strokes run from x = 3 to x = 33, and half the
// weight on either side leaves one pixel of margin.
int LetteringWidth(const std::string& text, double scale, double weight, double spacing) {
    double w = 0;
    for (char c : text) w += FontGlyph(c).Advance * scale * spacing;
    // The last glyph's trailing column is empty; the first glyph's column 0 is dropped.
    return int(std::ceil(w - 2 * scale * spacing + weight + 2));
}

// Lays out the strokes of the whole text first, then gives each pixel a height from its distance
// to the nearest stroke. Since only the nearest counts, strokes that meet or overlap merge without
// a seam.
Lettering MakeLettering(const std::string& text, double scale, double weight, double spacing) {
    std::vector<std::array<double, 4>> segs;
    double ox = weight / 2 + 1 - scale; // column 0 of the first glyph is empty
    int maxRow = 0;
    for (char c : text) {
        const Glyph& g = FontGlyph(c);
        LetterStrokes(c, ox, scale, segs);
        // The lowest lit row of the text sets the mask's height: at scale 10 and weight 4,
        // capitals end in row 4 and need 46 pixels, while a 'g' reaches row 5 and needs 56.
        for (int r = 0; r < 6; ++r)
            if (g.Rows[r]) maxRow = std::max(maxRow, r);
        // Spacing stretches only the step to the next letter; the strokes themselves use the plain
        // scale, so letters move apart without getting wider.
        ox += g.Advance * scale * spacing;
    }
    // Strokes are laid out with row 0 at y = 0; moving them down by half the weight plus one pixel
    // makes room for their round upper ends.
    for (auto& s : segs) {
        s[1] += weight / 2 + 1;
        s[3] += weight / 2 + 1;
    }
    Lettering l;
    l.W = LetteringWidth(text, scale, weight, spacing);
    l.H = int(std::ceil(maxRow * scale + weight + 2));
    l.Height.assign(std::size_t(l.W) * l.H, 0.f);
    // The height climbs from 0 at the stroke's edge to 1 over the bevel width, then stays flat.
    // With weight 10, half is 5 and the bevel 4, so a distance of 3 gives 0.5 and distances up to
    // 1 give 1.
    const double half = weight / 2, bevel = std::max(1.0, weight * 0.4);
    for (int y = 0; y < l.H; ++y)
        for (int x = 0; x < l.W; ++x) {
            double best = 1e9;
            for (const auto& s : segs) {
                const double dx = s[2] - s[0], dy = s[3] - s[1];
                const double len2 = dx * dx + dy * dy;
                const double px = x + 0.5, py = y + 0.5;
                double t = len2 > 0 ? ((px - s[0]) * dx + (py - s[1]) * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double ex = s[0] + t * dx - px, ey = s[1] + t * dy - py;
                // Squared distances are enough for finding the nearest stroke, so the root is
                // taken just once per pixel.
                best = std::min(best, ex * ex + ey * ey);
            }
            const double d = std::sqrt(best);
            if (d < half) l.Height[std::size_t(y) * l.W + x] = float(std::min(1.0, (half - d) / bevel));
        }
    return l;
}

// Treats the mask as a raised surface and picks each shade from its slope. Pixels of height 0 are
// skipped, so the picture shows through around and inside the letters.
void PaintLettering(Picture& p, const Lettering& l, int x0, int y0, Ramp face, std::uint8_t rim,
                    bool verticalSheen) {
    const double lx = -0.55, ly = -0.65, lz = 0.52;
    for (int y = 0; y < l.H; ++y)
        for (int x = 0; x < l.W; ++x) {
            const float h = l.At(x, y);
            if (h <= 0) continue;
            // A pixel with an empty neighbour on any of its four sides belongs to the rim. At
            // returns 0 outside the mask, so letters touching its border get a rim there as well.
            const bool edge =
                l.At(x - 1, y) <= 0 || l.At(x + 1, y) <= 0 || l.At(x, y - 1) <= 0 || l.At(x, y + 1) <= 0;
            if (edge) {
                p.Set(x0 + x, y0 + y, rim);
                continue;
            }
            // The slope comes from the neighbours on both sides; the factor 1.6 steepens it and so
            // strengthens the bevel's contrast.
            const double gx = (l.At(x + 1, y) - l.At(x - 1, y)) * 1.6;
            const double gy = (l.At(x, y + 1) - l.At(x, y - 1)) * 1.6;
            const double n = std::sqrt(gx * gx + gy * gy + 1);
            // Where the height rises to the right or downwards, as on left and upper bevels, the
            // slope terms add light; on the opposite sides they take it away. Flat tops have no
            // slope and get 0.52, which the next line turns into about 0.59.
            double shade = (-gx * lx - gy * ly + lz) / n; // light on the upper left bevels
            shade = 0.15 + 0.85 * shade;
            // Adds 0.14 at the top row, fading to nearly -0.14 at the bottom, so flat tops run
            // from about 0.73 down to 0.45. Sums outside 0..1 are clamped by Ramp::At.
            if (verticalSheen) shade += 0.28 * (0.5 - double(y) / l.H);
            p.Set(x0 + x, y0 + y, face.At(shade));
        }
}
