// The intro's logos, the menus' title banner and the scroller's stencil.
#include <algorithm>
#include <cmath>

#include "art.h"

namespace {

// The logos are shown through the scroller's palette: colours 1..16 silver, 17..32 gold,
// which the palette rotation leaves alone.
constexpr Ramp LogoSilver{1, 16};
constexpr Ramp LogoGold{17, 16};

// Large lettering as big as fits in w x h, centred on (cx, top).
Lettering FitLettering(const std::string& text, int w, int h, double weightRatio, double spacing = 1.0) {
    double scale = 12;
    while (scale > 1.5) {
        const double weight = std::max(2.0, scale * weightRatio);
        if (LetteringWidth(text, scale, weight, spacing) <= w && 4 * scale + weight + 2 <= h) break;
        scale -= 0.1;
    }
    return MakeLettering(text, scale, std::max(2.0, scale * weightRatio), spacing);
}

void PutCentred(Picture& p, const Lettering& l, int cx, int top, Ramp face, std::uint8_t rim) {
    PaintLettering(p, l, cx - l.W / 2, top, face, rim);
}

// A thin bright streak with a star at its middle.
void Streak(Picture& p, int x0, int x1, int y, Ramp r) {
    const int mid = (x0 + x1) / 2;
    for (int x = x0; x <= x1; ++x) {
        const double t = 1 - std::fabs(double(x - mid)) / ((x1 - x0) / 2.0 + 1);
        p.Set(x, y, r.At(0.25 + 0.75 * t));
    }
    for (int d = 1; d <= 3; ++d) {
        p.Set(mid, y - d, r.At(1 - d * 0.2));
        p.Set(mid, y + d, r.At(1 - d * 0.2));
    }
}

Picture Logo(int n) {
    static const int size[7][2] = {{0, 0}, {148, 36}, {172, 54}, {196, 55}, {200, 35}, {172, 35}, {196, 16}};
    Picture p(size[n][0], size[n][1]);
    const int w = p.W;
    switch (n) {
    case 1: {
        Lettering big = FitLettering("QUENMARL", w - 4, 24, 1.5);
        PutCentred(p, big, w / 2, 0, LogoGold, 18);
        const int y = big.H + 2;
        Streak(p, 6, w - 7, y, LogoGold);
        DrawSmallText(p, w / 2 - SmallTextWidth("S O F T W A R E") / 2, y + 4, "S O F T W A R E", 14);
        break;
    }
    case 2: {
        Streak(p, 20, w - 21, 5, LogoSilver);
        Lettering big = FitLettering("PRESENTS", w - 4, 38, 1.3);
        PutCentred(p, big, w / 2, 11, LogoSilver, 3);
        Streak(p, 20, w - 21, 11 + big.H + 4, LogoSilver);
        break;
    }
    case 3: {
        Lettering top = FitLettering("DEEP SPACE", w - 4, 26, 1.3);
        PutCentred(p, top, w / 2, 0, LogoGold, 18);
        Lettering bottom = FitLettering("COMBAT", w - 60, 27, 1.3);
        PutCentred(p, bottom, w / 2, std::min(top.H + 1, 55 - bottom.H), LogoSilver, 3);
        break;
    }
    case 4: PutCentred(p, FitLettering("NINE CLASSES", w - 2, 35, 1.3), w / 2, 0, LogoSilver, 3); break;
    case 5: PutCentred(p, FitLettering("ONE VICTOR", w - 2, 35, 1.3), w / 2, 0, LogoGold, 18); break;
    default: {
        Lettering l = FitLettering("GOOD HUNTING", w - 2, 16, 1.2);
        PutCentred(p, l, w / 2, (16 - l.H) / 2, LogoSilver, 4);
        break;
    }
    }
    return p;
}

} // namespace

void MakeLogosAndBanner(BuiltinArt& art) {
    for (int n = 1; n <= 6; ++n) art.Logos[n] = Logo(n);

    // The banner, in the menu palette: the name in plated metal over a strip of space with a
    // glowing horizon.
    using namespace Ramps;
    Picture banner(320, 48);
    ArtRandom rnd(77);
    const std::uint8_t starShades[] = {4, 5, 6, 7, 9, 11, 13, 15};
    for (int i = 0; i < 90; ++i) banner.Set(rnd.Below(320), rnd.Below(44), starShades[rnd.Below(8)]);
    for (int y = 38; y < 48; ++y)
        for (int x = 0; x < 320; ++x) {
            const double arc = 44 + 0.00012 * (x - 160) * (x - 160); // the curve of a world below
            const double d = y - arc;
            if (d >= 0)
                banner.Set(x, y, Ocean.At(0.22 - 0.02 * d));
            else if (d > -2.5)
                banner.Set(x, y, Glow.At(0.95 + d * 0.2));
        }
    Lettering name = FitLettering("DRELLVANE", 300, 40, 1.45, 1.05);
    PaintLettering(banner, name, 160 - name.W / 2, (42 - name.H) / 2, Metal, Glow.At(0.3));
    art.BannerLeft = Picture(160, 48);
    art.BannerRight = Picture(160, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 160; ++x) {
            art.BannerLeft.Set(x, y, banner.Get(x, y));
            art.BannerRight.Set(x, y, banner.Get(160 + x, y));
        }
}

// The stencil over the scroller: the letters D R E L L V A N E are left open in a black field
// 640 units long and 50 high; bands above, below, before and after close it. Letters are
// 52 wide with strokes 9 thick and 14 between them.
std::vector<std::array<std::int16_t, 11>> MakeScrollerShapes() {
    std::vector<std::array<std::int16_t, 11>> out;
    auto add = [&](std::initializer_list<std::pair<int, int>> pts) {
        std::array<std::int16_t, 11> r{};
        r[0] = std::int16_t(pts.size());
        int i = 1;
        for (auto [x, y] : pts) {
            r[i++] = std::int16_t(x);
            r[i++] = std::int16_t(y);
        }
        out.push_back(r);
    };
    const int top = 8, bottom = 42, w = 52, t = 9, gap = 14, start = 20;
    const int end = start + 9 * w + 8 * gap; // 600
    // Bands: before, after, and above and below the letters in three lengths each.
    add({{0, 0}, {start, 0}, {start, 50}, {0, 50}});
    add({{end, 0}, {640, 0}, {640, 50}, {end, 50}});
    const int cut[4] = {start, start + (end - start) / 3, start + 2 * (end - start) / 3, end};
    for (int k = 0; k < 3; ++k) {
        add({{cut[k], 0}, {cut[k + 1], 0}, {cut[k + 1], top}, {cut[k], top}});
        add({{cut[k], bottom}, {cut[k + 1], bottom}, {cut[k + 1], 50}, {cut[k], 50}});
    }
    for (int i = 0; i < 8; ++i) {
        const int x = start + i * (w + gap) + w;
        add({{x, top}, {x + gap, top}, {x + gap, bottom}, {x, bottom}});
    }
    const char* word = "DRELLVANE";
    for (int i = 0; i < 9; ++i) {
        const int x = start + i * (w + gap), r = x + w, mid = x + w / 2;
        switch (word[i]) {
        case 'D':
            add({{x + t, top + t}, {r - t, top + t}, {r - t, bottom - t}, {x + t, bottom - t}});
            add({{r - 10, top}, {r, top}, {r, top + 10}});
            add({{r, bottom - 10}, {r, bottom}, {r - 10, bottom}});
            break;
        case 'R':
            add({{x + t, 17}, {r - t - 4, 17}, {r - t, 21}, {r - t, 24}, {x + t, 24}});
            add({{x + t, 31}, {x + 24, 31}, {r - 10, bottom}, {x + t, bottom}});
            add({{x + 36, 31}, {r, 31}, {r, bottom}});
            break;
        case 'E':
            add({{x + t, 16}, {r, 16}, {r, 21}, {x + t, 21}});
            add({{x + t, 29}, {r, 29}, {r, 34}, {x + t, 34}});
            break;
        case 'L': add({{x + t, top}, {r, top}, {r, 34}, {x + t, 34}}); break;
        case 'V':
            add({{x + 11, top}, {r - 11, top}, {mid, 31}});
            add({{x, top}, {mid - 6, bottom}, {x, bottom}});
            add({{r, top}, {r, bottom}, {mid + 6, bottom}});
            break;
        case 'A':
            add({{mid, 15}, {r - t, 22}, {r - t, 27}, {x + t, 27}, {x + t, 22}});
            add({{x + t, 34}, {r - t, 34}, {r - t, bottom}, {x + t, bottom}});
            break;
        case 'N':
            add({{x + t + 10, top}, {r - t, top}, {r - t, 30}});
            add({{x + t, 20}, {r - t - 10, bottom}, {x + t, bottom}});
            break;
        }
    }
    return out;
}
