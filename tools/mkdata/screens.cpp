// The three full-screen pictures of the intro: the maker's splash, the scroller's background
// and the title picture.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace {

void StarField(Picture& p, std::uint32_t seed, int count) {
    ArtRandom rnd(seed);
    for (int i = 0; i < count; ++i) {
        const int x = rnd.Below(p.W), y = rnd.Below(p.H);
        const int b = 1 + rnd.Below(15);
        if (p.Get(x, y) == 0) p.Set(x, y, std::uint8_t(b));
        if (b == 15 && rnd.Below(3) == 0) { // a few bright stars with a cross of light
            p.Set(x - 1, y, 8);
            p.Set(x + 1, y, 8);
            p.Set(x, y - 1, 8);
            p.Set(x, y + 1, 8);
        }
    }
}

// Composites a picture over another where it is not 0.
void Overlay(Picture& dst, const Picture& src, int x0, int y0) {
    for (int y = 0; y < src.H; ++y)
        for (int x = 0; x < src.W; ++x)
            if (src.Get(x, y)) dst.Set(x0 + x, y0 + y, src.Get(x, y));
}

// A faint nebula in one ramp, only where the sky is empty.
void Nebula(Picture& p, Ramp r, std::uint32_t seed, double cx, double cy, double radius, double strength) {
    for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) {
            if (p.Get(x, y)) continue;
            const double d = std::hypot(x - cx, (y - cy) * 1.4) / radius;
            const double n = Fbm3(x / 40.0, y / 40.0, 0.5, seed, 5);
            const double v = (n - 0.35) * 1.6 * strength * std::max(0.0, 1 - d);
            if (v > 0.08) p.Set(x, y, r.At(std::min(v, 0.55)));
        }
}

} // namespace

ScreenImage MakeSplashScreen() {
    using namespace Ramps;
    ScreenImage s;
    s.Colours = BattlePalette();
    Picture& p = s.Pixels;
    // A world seen edge-on with a ring of gold round it, the maker's name below.
    Picture world = MakeWorldPicture(1, 76, 76);
    Overlay(p, world, 122, 20);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double dx = (x - 160) / 96.0, dy = (y - 58) / 20.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const bool behind = y < 58 && std::hypot(x - 160.0, y - 58.0) < 38;
            if (r > 0.86 && r < 1.0 && !behind)
                p.Set(x, y, Brass.At(0.45 + 0.55 * (1 - std::fabs(r - 0.93) / 0.07)));
        }
    Lettering name = MakeLettering("QUENMARL", 6.2, 8.5);
    PaintLettering(p, name, 160 - name.W / 2, 110, Brass, Flame.At(0.2));
    const std::string tag = "S  O  F  T  W  A  R  E";
    DrawSmallText(p, 160 - SmallTextWidth(tag) / 2, 160, tag, Metal.At(0.8));
    for (int x = 60; x < 260; ++x) p.Set(x, 152, Fire.At(0.9 - std::fabs(x - 160.0) / 140));
    StarField(p, 5, 260);
    Nebula(p, Violet, 9, 70, 150, 150, 0.8);
    return s;
}

ScreenImage MakeBackScreen() {
    ScreenImage s;
    s.Colours = ScrollerPalette();
    // Interfering waves of the cycle's 222 colours: as the palette turns, they flow.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double f = 60 * std::sin(x * 0.021 + y * 0.011) +
                             44 * std::sin(std::hypot(x - 170.0, y - 90.0) * 0.052) +
                             30 * std::sin(y * 0.037 - x * 0.009) + x * 0.45 + y * 0.3;
            int i = int(std::floor(f)) % 222;
            if (i < 0) i += 222;
            s.Pixels.Set(x, y, std::uint8_t(33 + i));
        }
    return s;
}

ScreenImage MakeTitleScreen() {
    using namespace Ramps;
    ScreenImage s;
    s.Colours = BattlePalette();
    Picture& p = s.Pixels;
    // A great world low on the right, a warbird and a starship closing over it.
    Picture world = MakeWorldPicture(1, 220, 220);
    Overlay(p, world, 150, 92);
    Picture moon = MakeWorldPicture(5, 36, 36);
    Overlay(p, moon, 38, 118);
    Picture ship1 = MakeShip(1), ship2 = MakeShip(8);
    // The starship climbs to the upper right, the cruiser dives at it: simple quarter turns.
    Picture turned(80, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) turned.Set(x, y, ship2.Get(79 - y, x));
    Overlay(p, ship1, 88, 96);
    Overlay(p, turned, 212, 60);
    // A shot on its way between them.
    for (int k = 0; k < 30; ++k) p.Set(152 + k, 112 - k / 3, Fire.At(0.3 + k / 40.0));
    Lettering name = MakeLettering("DRELLVANE", 6.6, 9.5, 1.04);
    PaintLettering(p, name, 160 - name.W / 2, 14, Fire, Flame.At(0.15));
    const std::string sub = "A  GAME  OF  SPACE  COMBAT";
    DrawSmallText(p, 160 - SmallTextWidth(sub) / 2, 60, sub, Metal.At(0.85));
    const std::string maker = "QUENMARL  SOFTWARE";
    DrawSmallText(p, 318 - SmallTextWidth(maker), 192, maker, Metal.At(0.55));
    StarField(p, 17, 320);
    Nebula(p, Ocean, 21, 90, 60, 180, 0.9);
    return s;
}

std::vector<std::uint8_t> ScreenImageBytes(const ScreenImage& s) {
    std::vector<std::uint8_t> out;
    out.reserve(64770);
    out.push_back(160); // the width of each half (the game takes 320 x 200 whatever it says)
    out.push_back(200);
    for (const Rgb& c : s.Colours) {
        out.push_back(c.R);
        out.push_back(c.G);
        out.push_back(c.B);
    }
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 160; ++x) out.push_back(s.Pixels.Get(half * 160 + x, y));
    return out;
}
