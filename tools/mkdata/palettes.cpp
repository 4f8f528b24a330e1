// The palettes. Both game palettes share every ramp the pictures use; they differ only in the
// first sixteen colours (stars in battle, the menu's text and buttons in the menus).
#include <cmath>

#include "art.h"

namespace {

struct Stop {
    double T;
    int R, G, B;
};

// Fills colours first..first+count-1 through the given stops (t from 0 to 1).
void Gradient(Palette& p, int first, int count, std::initializer_list<Stop> stops) {
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 1.0 : double(i) / (count - 1);
        const Stop* a = stops.begin();
        const Stop* b = a;
        for (const Stop* s = stops.begin(); s != stops.end(); ++s) {
            if (s->T <= t) a = s;
            if (s->T >= t) {
                b = s;
                break;
            }
        }
        const double u = b->T > a->T ? (t - a->T) / (b->T - a->T) : 0.0;
        auto mix = [&](int x, int y) { return std::uint8_t(std::lround(x + (y - x) * u)); };
        p[first + i] = Rgb{mix(a->R, b->R), mix(a->G, b->G), mix(a->B, b->B)};
    }
}

void Set(Palette& p, int i, int r, int g, int b) {
    p[i] = Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
}

// A class text colour c with its darker button shade at c - 5 and card title at c - 2.
void ClassRamp(Palette& p, int c, int r, int g, int b) {
    Gradient(p, c - 5, 6, {{0, r * 55 / 100, g * 55 / 100, b * 55 / 100}, {1, r, g, b}});
}

Palette Shared() {
    Palette p{};
    Gradient(p, 1, 15, {{0, 9, 10, 14}, {0.6, 38, 40, 46}, {1, 63, 63, 63}});
    Gradient(p, 16, 16, {{0, 3, 3, 5}, {0.5, 26, 28, 32}, {1, 60, 61, 63}});
    Gradient(p, 32, 11, {{0, 0, 2, 14}, {0.45, 8, 26, 52}, {0.8, 30, 54, 63}, {1, 56, 63, 63}});
    // 43..56: orange through gold; 46 and 48..53 and 55 carry the briefing lines, bright to brighter.
    Gradient(p, 43, 3, {{0, 36, 14, 2}, {1, 50, 24, 4}});
    Gradient(p, 46, 8, {{0, 58, 31, 6}, {0.28, 63, 38, 10}, {1, 63, 57, 32}});
    Set(p, 54, 54, 48, 8);  // class 4's card title
    Set(p, 55, 63, 60, 42); // ship comments
    Set(p, 56, 63, 63, 14); // yellow sparks, class 4
    Gradient(p, 57, 3, {{0, 30, 4, 2}, {1, 46, 8, 4}});
    Set(p, 60, 63, 63, 56);                               // the brightest text
    Gradient(p, 61, 4, {{0, 54, 10, 5}, {1, 63, 10, 4}}); // 64: red sparks, class 7
    Gradient(p, 65, 16, {{0, 0, 2, 10}, {0.5, 4, 16, 40}, {1, 22, 44, 63}});
    Gradient(p, 81, 16, {{0, 2, 8, 3}, {0.5, 12, 30, 10}, {1, 44, 54, 24}});
    Set(p, 97, 2, 10, 2);
    Set(p, 98, 6, 20, 4);
    ClassRamp(p, 104, 30, 63, 12);
    Gradient(p, 105, 16, {{0, 10, 4, 2}, {0.45, 40, 20, 8}, {1, 62, 52, 34}});
    Gradient(p, 121, 10, {{0, 2, 9, 6}, {0.6, 16, 34, 24}, {1, 38, 56, 42}});
    ClassRamp(p, 136, 36, 42, 63);
    Gradient(p, 137, 10, {{0, 10, 2, 2}, {0.6, 40, 14, 10}, {1, 58, 34, 26}});
    ClassRamp(p, 152, 4, 60, 58);
    Gradient(p, 153, 10, {{0, 6, 2, 10}, {0.6, 30, 14, 42}, {1, 52, 38, 62}});
    ClassRamp(p, 168, 56, 22, 63);
    Gradient(p, 169, 16, {{0, 10, 6, 0}, {0.5, 42, 30, 6}, {1, 63, 58, 34}});
    Gradient(p, 185, 16, {{0, 14, 18, 26}, {1, 63, 63, 63}});
    Gradient(p, 201, 16, {{0, 5, 4, 3}, {0.6, 28, 25, 21}, {1, 48, 45, 40}});
    Gradient(p, 217, 11, {{0, 20, 0, 0}, {0.4, 56, 12, 0}, {0.75, 63, 44, 6}, {1, 63, 63, 44}});
    Set(p, ColourEngineBar, 10, 40, 63);
    Set(p, 229, 8, 30, 48);
    Set(p, 230, 46, 40, 0);
    Set(p, 231, 55, 48, 0);
    Set(p, ColourWeaponsBar, 63, 56, 0);
    ClassRamp(p, 238, 63, 30, 44); // 236 is the energy bar
    Set(p, ColourFriendly, 20, 63, 28);
    Set(p, 240, 63, 20, 12);
    // Rewritten by the battle every frame; these are their first values.
    Set(p, 241, 63, 0, 63);
    Gradient(p, 242, 6, {{0, 8, 10, 12}, {1, 40, 44, 48}});
    Set(p, 248, 63, 0, 0);
    Set(p, 249, 0, 63, 0);
    Set(p, 250, 0, 0, 63);
    Set(p, 251, 63, 45, 0);
    Set(p, 252, 12, 44, 12);
    Set(p, ColourHullBar, 16, 63, 16);
    Set(p, 254, 48, 52, 63);
    Set(p, 255, 63, 63, 63);
    return p;
}

} // namespace

Palette BattlePalette() {
    return Shared();
}

Palette MenuPalette() {
    Palette p = Shared();
    Gradient(p, 1, 15, {{0, 9, 10, 14}, {0.6, 38, 40, 46}, {1, 63, 63, 63}});
    Set(p, 1, 40, 54, 63); // titles
    Set(p, 2, 63, 54, 18); // values
    Set(p, 3, 24, 30, 42); // buttons not chosen (black labels)
    Set(p, 8, 44, 54, 63); // buttons chosen and actions
    return p;
}

Palette ScrollerPalette() {
    Palette p{};
    Gradient(p, 1, 16, {{0, 6, 8, 14}, {0.5, 30, 36, 48}, {1, 63, 63, 63}});
    Gradient(p, 17, 16, {{0, 24, 6, 0}, {0.4, 58, 28, 4}, {0.75, 63, 52, 16}, {1, 63, 63, 48}});
    // One closed loop through deep blue, violet, crimson, amber and teal, so the turning
    // palette flows without a seam.
    const double tau = 6.283185307179586;
    for (int i = 0; i < 222; ++i) {
        const double a = tau * i / 222.0;
        const double r = 30 + 24 * std::cos(a) + 6 * std::cos(2 * a + 1.0);
        const double g = 22 + 16 * std::cos(a - 2.2) + 5 * std::cos(3 * a);
        const double b = 36 + 24 * std::cos(a + 2.0) + 4 * std::sin(2 * a);
        auto lv = [](double v) { return std::uint8_t(std::lround(std::fmin(63, std::fmax(0, v)))); };
        p[33 + i] = Rgb{lv(r), lv(g), lv(b)};
    }
    Set(p, 255, 63, 63, 63);
    return p;
}
