// The drawing board of the art tools: pictures of palette indices, palettes of 6-bit levels,
// shapes, noise and the shading helpers every picture shares.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Rgb {
    std::uint8_t R = 0, G = 0, B = 0; // 6-bit levels 0..63
};
using Palette = std::array<Rgb, 256>;

struct Picture {
    int W = 0, H = 0;
    std::vector<std::uint8_t> Px;

    Picture() = default;
    Picture(int w, int h) : W(w), H(h), Px(std::size_t(w) * std::size_t(h), 0) {}
    std::uint8_t Get(int x, int y) const {
        return (x < 0 || y < 0 || x >= W || y >= H) ? 0 : Px[std::size_t(y) * W + x];
    }
    void Set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < W && y < H) Px[std::size_t(y) * W + x] = c;
    }
    // As a LinearBitmap: width byte, height byte, pixels row by row.
    std::vector<std::uint8_t> Linear() const;
};

// A run of palette entries that shade one material from dark to light.
struct Ramp {
    int First = 0, Count = 1;
    // t in 0..1 picks a shade; out-of-range values clamp.
    std::uint8_t At(double t) const;
};

using Point = std::pair<double, double>;

// Fills a polygon (any shape, even-odd rule) sampling pixel centres.
void FillPolygon(Picture& p, const std::vector<Point>& pts, std::uint8_t c);
// Fills an axis-aligned ellipse centred on (cx, cy).
void FillEllipse(Picture& p, double cx, double cy, double rx, double ry, std::uint8_t c);
// A line of the given thickness (round ends).
void ThickLine(Picture& p, double x0, double y0, double x1, double y1, double w, std::uint8_t c);

// Smooth value noise in 0..1 (two and three dimensions) and its fractal sum.
double Noise2(double x, double y, std::uint32_t seed);
double Noise3(double x, double y, double z, std::uint32_t seed);
double Fbm3(double x, double y, double z, std::uint32_t seed, int octaves);

// A small deterministic generator for the art (kept apart from the game's own).
struct ArtRandom {
    std::uint32_t State;
    explicit ArtRandom(std::uint32_t seed) : State(seed * 2654435761u + 12345u) {}
    std::uint32_t Next() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
    double Unit() { return (Next() >> 8) / double(1u << 24); }
    int Below(int n) { return int(Unit() * n); }
};

// The game's 6-row font as glyph bitmaps (rows of bits, bit 0 leftmost) and advances.
struct Glyph {
    std::array<std::uint8_t, 6> Rows{};
    std::uint8_t Advance = 0;
};
const Glyph& FontGlyph(char c);
// The descriptor exactly as the game registers it: 676 bytes.
std::vector<std::uint8_t> FontDescriptorBytes();
int SmallTextWidth(const std::string& s);
void DrawSmallText(Picture& p, int x, int y, const std::string& s, std::uint8_t c);

// Large lettering made from the font's glyphs, each lit pixel joined to its neighbours by
// round strokes: `scale` pixels per glyph pixel, strokes `weight` pixels wide. Fills `mask`
// with a height field (0 outside, rising to 1 along the stroke centres).
struct Lettering {
    int W = 0, H = 0;
    std::vector<float> Height;
    float At(int x, int y) const {
        return (x < 0 || y < 0 || x >= W || y >= H) ? 0.f : Height[std::size_t(y) * W + x];
    }
};
Lettering MakeLettering(const std::string& text, double scale, double weight, double spacing = 1.0);
int LetteringWidth(const std::string& text, double scale, double weight, double spacing = 1.0);
// Paints lettering at (x, y) with bevel light from the upper left and a dark rim.
void PaintLettering(Picture& p, const Lettering& l, int x, int y, Ramp face, std::uint8_t rim,
                    bool verticalSheen = true);
