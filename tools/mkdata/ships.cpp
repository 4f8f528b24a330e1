// The nine ship pictures: 80 x 80, nose up, centred on pixel (40, 40). The ships are turned
// into 56 x 56 frames about that pixel, so everything stays within 27 pixels of it. Each ship
// is a few shaded parts (hull plates lit from the upper left, with a dark rim so the parts read
// apart) and a few lights; each class has its own outline and its own metals.
#include <algorithm>
#include <cmath>
#include <vector>

#include "art.h"

namespace {

enum class Shape { Hull, Pair, Oval, OvalPair, Ring };

struct Part {
    Shape Kind;
    Ramp Metal;
    std::vector<Point> Pts;                  // Hull: the right half, nose to tail; Pair: one of the pair
    double Cx = 0, Cy = 0, Rx = 0, Ry = 0;   // Oval / Ring
    double Hx = 0, Hy = 0, Hrx = 0, Hry = 0; // Ring: the hole
    double Bevel = 3;
    double Bright = 1; // scales the shade
};

struct Light {
    double X0, Y0, X1, Y1, Width;
    std::uint8_t Colour;
    bool Mirror;
};

struct ShipDesign {
    std::vector<Part> Parts;
    std::vector<Light> Lights;
};

Part Hull(Ramp r, std::vector<Point> half, double bevel = 3, double bright = 1) {
    return Part{Shape::Hull, r, std::move(half), 0, 0, 0, 0, 0, 0, 0, 0, bevel, bright};
}
Part Pair(Ramp r, std::vector<Point> one, double bevel = 2, double bright = 1) {
    return Part{Shape::Pair, r, std::move(one), 0, 0, 0, 0, 0, 0, 0, 0, bevel, bright};
}
Part Oval(Ramp r, double cx, double cy, double rx, double ry, double bevel = 3, double bright = 1) {
    return Part{Shape::Oval, r, {}, cx, cy, rx, ry, 0, 0, 0, 0, bevel, bright};
}
Part Ring(Ramp r, double cx, double cy, double rx, double ry, double hx, double hy, double hrx, double hry,
          double bevel = 3) {
    return Part{Shape::Ring, r, {}, cx, cy, rx, ry, hx, hy, hrx, hry, bevel, 1};
}

// Design coordinates: x right, y down, (0, 0) the turning centre.
std::vector<bool> PartMask(const Part& p) {
    std::vector<bool> mask(80 * 80, false);
    Picture tmp(80, 80);
    auto toPic = [](std::vector<Point> pts, bool mirror) {
        for (auto& q : pts) q = {40 + (mirror ? -q.first : q.first), 40 + q.second};
        return pts;
    };
    switch (p.Kind) {
    case Shape::Hull: {
        std::vector<Point> full = p.Pts;
        for (auto it = p.Pts.rbegin(); it != p.Pts.rend(); ++it)
            if (it->first != 0) full.push_back({-it->first, it->second});
        FillPolygon(tmp, toPic(full, false), 1);
        break;
    }
    case Shape::Pair:
        FillPolygon(tmp, toPic(p.Pts, false), 1);
        FillPolygon(tmp, toPic(p.Pts, true), 1);
        break;
    case Shape::Oval: FillEllipse(tmp, 40 + p.Cx, 40 + p.Cy, p.Rx, p.Ry, 1); break;
    case Shape::OvalPair:
        FillEllipse(tmp, 40 + p.Cx, 40 + p.Cy, p.Rx, p.Ry, 1);
        FillEllipse(tmp, 40 - p.Cx, 40 + p.Cy, p.Rx, p.Ry, 1);
        break;
    case Shape::Ring:
        FillEllipse(tmp, 40 + p.Cx, 40 + p.Cy, p.Rx, p.Ry, 1);
        FillEllipse(tmp, 40 + p.Hx, 40 + p.Hy, p.Hrx, p.Hry, 0);
        break;
    }
    for (int i = 0; i < 80 * 80; ++i) mask[i] = tmp.Px[i] != 0;
    return mask;
}

void PaintPart(Picture& pic, const Part& p) {
    const std::vector<bool> mask = PartMask(p);
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < 80 && y < 80 && mask[y * 80 + x]; };
    // Distance to the part's edge, searched out to the bevel.
    const int reach = int(std::ceil(p.Bevel)) + 1;
    std::vector<double> h(80 * 80, 0.0);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (!in(x, y)) continue;
            double best = reach;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (!in(x + dx, y + dy)) best = std::min(best, std::sqrt(double(dx * dx + dy * dy)));
            h[y * 80 + x] = std::min(1.0, (best - 0.5) / p.Bevel);
        }
    auto H = [&](int x, int y) { return (x < 0 || y < 0 || x >= 80 || y >= 80) ? 0.0 : h[y * 80 + x]; };
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (!in(x, y)) continue;
            const bool rim = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            if (rim) {
                pic.Set(x, y, p.Metal.At(0.08));
                continue;
            }
            const double gx = (H(x + 1, y) - H(x - 1, y)) * 1.4, gy = (H(x, y + 1) - H(x, y - 1)) * 1.4;
            const double n = std::sqrt(gx * gx + gy * gy + 1);
            double shade = (gx * 0.62 + gy * 0.5 + 0.62) / n; // light from the upper left
            // A gentle fall-off from the upper left across the whole ship, and plating.
            shade = 0.18 + 0.8 * shade - 0.004 * ((x - 40) + (y - 40));
            shade *= 0.92 + 0.16 * Noise2(x / 3.0, y / 5.0, 7);
            pic.Set(x, y, p.Metal.At(shade * p.Bright));
        }
}

ShipDesign Design(int c) {
    using namespace Ramps;
    const std::uint8_t hot = Flame.At(0.8), warm = Flame.At(0.55), blue = Glow.At(0.85), pale = Glow.At(1.0);
    switch (c) {
    case 1: // Galaxy class: broad saucer, engineering hull, two long nacelles
        return {{Pair(Metal, {{4, 6}, {12, 9}, {12, 13}, {5, 12}}),
                 Pair(Metal, {{11, 0}, {15, 0}, {15.5, 23}, {10.5, 23}}, 2), Oval(Metal, 0, 10, 5.5, 13),
                 Hull(Metal, {{0, -3}, {3.5, -3}, {4, 4}, {0, 4}}, 2),
                 Oval(Metal, 0, -12, 18, 13.5, 4, 1.05)},
                {{13, 4, 13, 21, 1.2, blue, true},
                 {13, 1, 13, 2, 2.2, hot, true},
                 {0, -2, 0, -1, 3, pale, false},
                 {0, -17, 0, -17, 3.2, Metal.At(0.95), false},
                 {-12, -14, -7, -20, 1, Glow.At(0.6), false},
                 {12, -14, 7, -20, 1, Glow.At(0.6), false},
                 {0, 21, 0, 22, 2.5, blue, false}}};
    case 2: // D'Deridex warbird: beaked head, an open double wing round a hollow
        return {{Ring(Moss, 0, 7, 26, 16, 0, 7, 17, 9, 3),
                 Hull(Moss, {{0, -27}, {3, -24}, {4.5, -16}, {3.5, -2}, {3, 12}, {0, 14}}, 2, 1.1),
                 Hull(Moss, {{0, 16}, {7, 20}, {6, 24}, {0, 23}}, 2)},
                {{0, -24, 0, -21, 2, Jade.At(0.95), false},
                 {22, 4, 24, 8, 1.2, Jade.At(0.9), true},
                 {10, 18, 16, 16, 1, Jade.At(0.7), true},
                 {0, 0, 0, 8, 1, Jade.At(0.6), false}}};
    case 3: // unknown class: three crystal prongs round a glowing heart
        return {{Hull(Ice, {{0, -27}, {4, -10}, {0, -6}}, 2, 0.95),
                 Pair(Ice, {{22, 16}, {3, 7}, {9, -2}}, 2, 0.95), Oval(Ocean, 0, 1, 9, 9, 4, 1.05)},
                {{0, 1, 0, 1, 6, Aqua.At(0.7), false},
                 {0, 1, 0, 1, 3, Glow.At(1), false},
                 {0, -22, 0, -12, 1, Aqua.At(0.9), false},
                 {17, 12, 8, 5, 1, Aqua.At(0.9), true}}};
    case 4: // D'Kora marauder: a gold horseshoe opening aft, bridge forward
        return {{Ring(Brass, 0, 0, 24, 20, 0, 12, 13, 14, 4), Oval(Brass, 0, -8, 7, 8, 3, 1.1)},
                {{17, 14, 18.5, 16.5, 2.2, hot, true},
                 {0, -12, 0, -11, 2.4, Glow.At(0.9), false},
                 {-16, -8, -10, -14, 1, warm, false},
                 {16, -8, 10, -14, 1, warm, false}}};
    case 5: // short range craft: a small, quick fighter
        return {{Pair(Metal, {{4, -2}, {15, 7}, {15, 12}, {5, 10}}, 2, 0.9),
                 Hull(Metal, {{0, -17}, {3, -12}, {5.5, -2}, {6, 11}, {3, 13}, {0, 13}}, 2.5, 1.05)},
                {{0, -10, 0, -6, 2.4, Glow.At(0.8), false},
                 {3, 14, 3, 15, 2.2, hot, true},
                 {14, 7, 14, 11, 1, Flame.At(0.4), true}}};
    case 6: // Valiant: a compact armoured arrowhead
        return {{Hull(Metal, {{0, -23}, {7, -17}, {17, -3}, {19, 9}, {13, 15}, {4, 13}, {0, 16}}, 3, 0.95),
                 Pair(Metal, {{13, -2}, {19, 3}, {20, 16}, {14, 17}}, 2, 0.8)},
                {{17, 5, 17, 14, 1.4, Sky.At(0.9), true},
                 {0, -14, 0, -10, 2.4, Sky.At(1), false},
                 {6, 15, 9, 15, 1.5, blue, true},
                 {-10, -6, -4, -15, 1, Sky.At(0.6), false},
                 {10, -6, 4, -15, 1, Sky.At(0.6), false}}};
    case 7: // Galor: a long spine from a round head to a broad tail plate
        return {{Hull(Sand, {{0, 4}, {13, 13}, {16, 21}, {9, 24}, {0, 20}}, 3),
                 Hull(Sand, {{0, -17}, {3.5, -15}, {4.5, 14}, {0, 16}}, 2, 1.1),
                 Pair(Sand, {{4, -12}, {12, -6}, {11, -3}, {4, -5}}, 1.5), Oval(Sand, 0, -21, 6, 6, 3, 1.1)},
                {{0, -21, 0, -21, 3, warm, false},
                 {10, 19, 13, 21, 1.4, hot, true},
                 {0, -10, 0, 10, 1, Flame.At(0.5), false}}};
    case 8: // Vor'cha: head on a long neck, heavy wings swept aft
        return {{Pair(Brick, {{5, 2}, {22, 11}, {22, 15}, {8, 13}}, 2),
                 Pair(Brick, {{20, 4}, {23, 4}, {23, 13}, {20, 13}}, 1.5, 0.85),
                 Hull(Brick, {{0, -6}, {7, -1}, {10, 11}, {0, 16}}, 3, 1.05),
                 Hull(Brick, {{0, -19}, {2.5, -18}, {3, -4}, {0, -4}}, 1.5),
                 Hull(Brick, {{0, -27}, {4, -25}, {5.5, -19}, {0, -16}}, 2, 1.1)},
                {{21.5, 4, 21.5, 3.5, 1.5, hot, true},
                 {0, -23, 0, -22, 2, Flame.At(0.7), false},
                 {4, 13, 6, 11, 1.5, Flame.At(0.6), true},
                 {12, 8, 18, 11, 1, Flame.At(0.45), true}}};
    default: // unknown class 9: a four-pointed crystal star round a violet orb
        return {{Hull(Violet, {{0, -27}, {6, -7}, {24, 0}, {6, 6}, {0, 22}}, 3, 1.05),
                 Oval(Violet, 0, 0, 8.5, 8.5, 4, 1.15)},
                {{0, 0, 0, 0, 5, Magenta.At(0.8), false},
                 {0, 0, 0, 0, 2.2, Magenta.At(1), false},
                 {0, -22, 0, -10, 1, Magenta.At(0.6), false},
                 {20, 0, 10, 0, 1, Magenta.At(0.6), true},
                 {0, 18, 0, 10, 1, Magenta.At(0.6), false}}};
    }
}

} // namespace

Picture MakeShip(int shipClass) {
    Picture pic(80, 80);
    const ShipDesign d = Design(shipClass);
    for (const Part& p : d.Parts) PaintPart(pic, p);
    for (const Light& l : d.Lights) {
        ThickLine(pic, 40 + l.X0, 40 + l.Y0, 40 + l.X1, 40 + l.Y1, l.Width, l.Colour);
        if (l.Mirror) ThickLine(pic, 40 - l.X0, 40 + l.Y0, 40 - l.X1, 40 + l.Y1, l.Width, l.Colour);
    }
    return pic;
}
