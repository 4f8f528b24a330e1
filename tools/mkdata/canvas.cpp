/*
 * Turns shapes and noise into palette indices on a Picture. The shape fillers test pixel centres,
 * (x + 0.5, y + 0.5), and write through Picture::Set, which drops points outside the picture, so a
 * shape may hang over the edge. Noise runs from Hash at the lattice corners through Noise3's blend
 * to the octave sum in Fbm3. No state is kept between calls, so equal arguments draw equal art.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

std::vector<std::uint8_t> Picture::Linear() const {
    std::vector<std::uint8_t> out;
    out.reserve(Px.size() + 2);
    out.push_back(std::uint8_t(W));
    out.push_back(std::uint8_t(H));
    out.insert(out.end(), Px.begin(), Px.end());
    return out;
}

std::uint8_t Ramp::At(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    int i = int(t * Count);
    // t = 1 lands one past the last shade and is pulled back: with {1, 15}, t = 0.5 gives 1 + 7 =
    // 8 and t = 1 gives 15.
    if (i >= Count) i = Count - 1;
    return std::uint8_t(First + i);
}

void FillPolygon(Picture& p, const std::vector<Point>& pts, std::uint8_t c) {
    if (pts.size() < 3) return;
    for (int y = 0; y < p.H; ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            // An edge includes its smaller y but not its larger one, so a corner lying on the
            // sample row counts once where the outline passes through it. Horizontal edges fail
            // both tests, which keeps the divisor below from being zero.
            if ((a.second <= sy && b.second > sy) || (b.second <= sy && a.second > sy))
                xs.push_back(a.first + (sy - a.second) * (b.first - a.first) / (b.second - a.second));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as enter and leave: a span from 1.5 to 4.5 fills pixels 1, 2
        // and 3.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) p.Set(x, y, c);
    }
}

void FillEllipse(Picture& p, double cx, double cy, double rx, double ry, std::uint8_t c) {
    for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) p.Set(x, y, c);
        }
}

static double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // A segment of no length is measured as a point, so ThickLine draws it as a round dot.
    double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

void ThickLine(Picture& p, double x0, double y0, double x1, double y1, double w, std::uint8_t c) {
    const int left = int(std::floor(std::min(x0, x1) - w)), right = int(std::ceil(std::max(x0, x1) + w));
    const int top = int(std::floor(std::min(y0, y1) - w)), bottom = int(std::ceil(std::max(y0, y1) + w));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (SegmentDistance(x + 0.5, y + 0.5, x0, y0, x1, y1) <= w / 2) p.Set(x, y, c);
}

static double Hash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    std::uint32_t h = seed * 374761393u + std::uint32_t(x) * 668265263u + std::uint32_t(y) * 2246822519u +
                      std::uint32_t(z) * 3266489917u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

static double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

double Noise3(double x, double y, double z, std::uint32_t seed) {
    // Floor, not a plain cast, keeps cells continuous below zero: -0.25 lies in cell -1 at 0.75.
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const auto ix = std::int32_t(fx), iy = std::int32_t(fy), iz = std::int32_t(fz);
    const double tx = Smooth(x - fx), ty = Smooth(y - fy), tz = Smooth(z - fz);
    double v[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) v[a][b][c] = Hash(ix + a, iy + b, iz + c, seed);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double x00 = lerp(v[0][0][0], v[1][0][0], tx), x10 = lerp(v[0][1][0], v[1][1][0], tx);
    const double x01 = lerp(v[0][0][1], v[1][0][1], tx), x11 = lerp(v[0][1][1], v[1][1][1], tx);
    return lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
}

double Noise2(double x, double y, std::uint32_t seed) {
    return Noise3(x, y, 0.37, seed);
}

double Fbm3(double x, double y, double z, std::uint32_t seed, int octaves) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise3(x, y, z, seed + 101u * std::uint32_t(i));
        norm += amp;
        amp *= 0.5;
        x *= 2.03;
        y *= 2.03;
        z *= 2.03;
    }
    // Dividing by the summed weights keeps the result in 0..1; three octaves weigh 0.875 together.
    // At least one octave is needed.
    return sum / norm;
}
