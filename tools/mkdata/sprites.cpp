// The small sprites (shots, markers, pointer, panel) and the worlds (eight homeworlds and the
// asteroid, three sizes each).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "art.h"

namespace {

const double Pi = 3.14159265358979323846;

// A picture from rows of characters; `key` maps each character to a colour ('.' is 0).
Picture FromRows(std::initializer_list<const char*> rows, const std::map<char, std::uint8_t>& key) {
    int w = 0;
    for (const char* r : rows) w = std::max<int>(w, int(std::strlen(r)));
    Picture p(w, int(rows.size()));
    int y = 0;
    for (const char* r : rows) {
        for (int x = 0; r[x]; ++x) {
            auto it = key.find(r[x]);
            p.Set(x, y, it == key.end() ? 0 : it->second);
        }
        ++y;
    }
    return p;
}

// Four corner arcs around the picture's centre: a lock-on frame that leaves the target clear.
Picture Marker(int w, int h, std::uint8_t c, std::uint8_t dim) {
    Picture p(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    const double thick = w >= 100 ? 2.2 : w >= 50 ? 1.6 : 1.1;
    const double rx = cx - thick / 2 - 0.3, ry = cy - thick / 2 - 0.3;
    const double span = w >= 20 ? 0.36 : 0.5; // half the arc, radians
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double a = std::atan2(dy / ry, dx / rx);
            double off = std::fmod(std::fabs(a), Pi / 2) - Pi / 4;
            if (std::fabs(off) > span) continue;
            const double r = std::sqrt((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry));
            const double d = std::fabs(r - 1) * std::min(rx, ry);
            if (d <= thick / 2) p.Set(x, y, std::fabs(off) > span * 0.75 ? dim : c);
        }
    return p;
}

struct WorldStyle {
    std::uint32_t Seed;
    double Tilt; // turns the surface so the worlds do not all look alike
};

// Light from the upper left and a little in front.
const double Lx = -0.62, Ly = -0.48, Lz = 0.62;

std::uint8_t WorldPixel(int h, double u, double v, double detail) {
    const double r2 = u * u + v * v;
    const double z = std::sqrt(std::max(0.0, 1 - r2));
    const double ln = std::sqrt(Lx * Lx + Ly * Ly + Lz * Lz);
    const double diffuse = std::max(0.0, (u * Lx + v * Ly + z * Lz) / ln);
    double shade = 0.06 + 0.94 * std::pow(diffuse, 0.85);
    const int oct = detail > 60 ? 5 : detail > 30 ? 4 : 3;
    // Surface point, turned a little per world.
    const double px = u * 1.7, py = v * 1.7 + h * 0.37, pz = z * 1.7;
    using namespace Ramps;
    switch (h) {
    case 1: { // blue-green home: oceans, continents, ice caps and cloud
        const double n = Fbm3(px + 3, py, pz, 11, oct);
        const double cloud = Fbm3(px * 1.6, py * 3.0, pz * 1.6, 23, oct);
        if (std::fabs(v) > 0.86 + 0.05 * n) return Ice.At(shade * 0.95);
        if (cloud > 0.6) return Ice.At(shade * (0.7 + (cloud - 0.6)));
        if (n > 0.52) return Land.At(shade * (0.45 + 1.4 * (n - 0.52) + 0.3));
        if (n > 0.49) return Ocean.At(shade * 1.05 + 0.05);
        return Ocean.At(shade * (0.55 + 0.5 * n));
    }
    case 2: { // jungle world under green skies
        const double n = Fbm3(px, py + 5, pz, 31, oct);
        const double cloud = Fbm3(px * 2, py * 2.6, pz * 2, 37, oct);
        if (cloud > 0.64) return Ice.At(shade * 0.75);
        if (n > 0.47) return Land.At(shade * (0.35 + 1.2 * (n - 0.47)) + 0.05);
        return Moss.At(shade * (0.5 + 0.6 * n));
    }
    case 3: { // frozen ocean world, cracked ice over dark water
        const double n = Fbm3(px * 1.3, py * 1.3, pz * 1.3, 41, oct);
        const double crack = std::fabs(Fbm3(px * 2.5, py * 2.5, pz * 2.5, 43, oct) - 0.5);
        if (crack < 0.025) return Ocean.At(shade * 0.6);
        return Ice.At(shade * (0.62 + 0.5 * n));
    }
    case 4: { // gilded gas giant, storm bands
        const double warp = Fbm3(px, py * 0.5, pz, 53, oct);
        const double band = 0.5 + 0.5 * std::sin(v * 13 + warp * 5);
        return Brass.At(shade * (0.5 + 0.5 * band));
    }
    case 5: { // rust desert with craters
        const double n = Fbm3(px * 1.4, py * 1.4, pz * 1.4, 61, oct);
        double t = shade * (0.55 + 0.7 * (n - 0.3));
        const double crater = Fbm3(px * 4, py * 4, pz * 4, 67, 2);
        if (crater > 0.68) t *= 0.75;
        return Sand.At(t);
    }
    case 6: { // volcanic world, lava glowing through the night side
        const double n = Fbm3(px * 1.5, py * 1.5, pz * 1.5, 71, oct);
        const double vein = std::fabs(Fbm3(px * 2.2, py * 2.2, pz * 2.2, 73, oct) - 0.5);
        if (vein < 0.035) return Flame.At(0.45 + (0.035 - vein) * 12);
        return Brick.At(shade * (0.45 + 0.8 * (n - 0.3)));
    }
    case 7: { // violet gas giant
        const double warp = Fbm3(px * 0.8, py * 0.4, pz * 0.8, 83, oct);
        const double band = 0.5 + 0.5 * std::sin(v * 9 + warp * 6 + u * 1.5);
        return Violet.At(shade * (0.45 + 0.55 * band) + 0.03);
    }
    default: return 0;
    }
}

Picture World(int h, int w, int ht) {
    Picture p(w, ht);
    const double cx = w / 2.0, cy = ht / 2.0;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5 - cx) / cx, v = (y + 0.5 - cy) / cy;
            if (u * u + v * v > 1) continue;
            p.Set(x, y, WorldPixel(h, u, v, w));
        }
    return p;
}

// The station of homeworld 8: an outer docking ring on six spokes round a lit core, with the
// space between them left open.
Picture Station(int w, int h) {
    Picture p(w, h);
    const double cx = w / 2.0, cy = h / 2.0, s = std::min(cx, cy);
    using namespace Ramps;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - cx) / s, dy = (y + 0.5 - cy) / s;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx);
            // Light on the upper left parts of every structure.
            const double lit = 0.5 - 0.35 * (dx * 0.7 + dy * 0.7) / std::max(r, 0.2);
            std::uint8_t c = 0;
            const double spokeAngle = std::fmod(a + 2 * Pi, Pi / 3);
            const double spokeHalf = (w > 60 ? 0.05 : w > 30 ? 0.08 : 0.12) / std::max(r, 0.1);
            if (r > 0.84 && r <= 1.0) { // outer ring
                const double band = (r - 0.84) / 0.16;
                c = Metal.At(lit * (0.55 + 0.6 * std::sin(band * Pi)));
                if (w > 60 && std::fabs(std::fmod(a + 2 * Pi, Pi / 12) - Pi / 24) < 0.012) c = Glow.At(0.9);
            } else if (r > 0.42 && r <= 0.56) { // habitat ring
                c = Metal.At(lit * (0.6 + 0.35 * std::sin((r - 0.42) / 0.14 * Pi)));
                if (w > 40 && std::fabs(std::fmod(a + 2 * Pi, Pi / 8) - Pi / 16) < 0.03 && r > 0.47 &&
                    r < 0.51)
                    c = Fire.At(0.9);
            } else if (r <= 0.26) { // core
                const double z = std::sqrt(std::max(0.0, 1 - (r / 0.26) * (r / 0.26)));
                const double d = std::max(0.0, (-dx * 0.6 - dy * 0.5) / 0.26 + z * 0.7);
                c = Metal.At(0.2 + 0.75 * d);
                if (r < 0.07) c = Glow.At(1.0);
            } else if (std::min(spokeAngle, Pi / 3 - spokeAngle) < spokeHalf) { // spokes
                c = Metal.At(lit * 0.9);
            }
            if (c) p.Set(x, y, c);
        }
    return p;
}

Picture Asteroid(int w, int h) {
    Picture p(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    using namespace Ramps;
    const double craters[4][3] = {
        {-0.3, -0.2, 0.28}, {0.35, 0.25, 0.22}, {0.05, 0.45, 0.18}, {0.3, -0.4, 0.15}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5 - cx) / cx, v = (y + 0.5 - cy) / cy;
            const double a = std::atan2(v, u);
            const double edge = 0.78 + 0.22 * Noise2(std::cos(a) * 1.6 + 2, std::sin(a) * 1.6 + 2, 91);
            const double r = std::sqrt(u * u + v * v) / edge;
            if (r > 1) continue;
            const double z = std::sqrt(std::max(0.0, 1 - r * r));
            double shade = std::max(0.0, (u / edge * Lx + v / edge * Ly + z * Lz) / 1.0);
            shade = 0.1 + 0.85 * shade;
            for (const auto& c : craters) {
                const double d = std::hypot(u - c[0], v - c[1]) / c[2];
                if (d < 1)
                    shade *= w >= 16 ? 0.72 + 0.3 * d : 0.85;
                else if (d < 1.25 && (u - c[0]) * Lx + (v - c[1]) * Ly < 0)
                    shade *= 1.15;
            }
            shade *= 0.8 + 0.35 * Noise2(u * 5 + 9, v * 5, 97);
            p.Set(x, y, Rock.At(shade));
        }
    return p;
}

} // namespace

void MakeSmallSprites(BuiltinArt& art) {
    using namespace Ramps;
    // Shots: four sets, each a cross, a small cross and a dot.
    struct ShotColours {
        std::uint8_t Arm, Mid, Core;
    };
    const ShotColours sets[4] = {
        {48, 53, 60},   // photon torpedoes: orange fire
        {101, 104, 60}, // disrupter bolts: green
        {150, 152, 42}, // guided charges: aqua
        {166, 168, 162} // the purple things
    };
    for (int s = 0; s < 4; ++s) {
        const std::map<char, std::uint8_t> key = {
            {'a', sets[s].Arm}, {'b', sets[s].Mid}, {'c', sets[s].Core}};
        art.Sprites[3 * s + 1] = FromRows({"...aa...", "..abba..", "aabccbaa", "..abba..", "...aa..."}, key);
        art.Sprites[3 * s + 2] = FromRows({".ab.", "bccb", ".ba."}, key);
        art.Sprites[3 * s + 3] = FromRows({"bccb"}, key);
    }
    // Status panel labels beside the four bars (hull, engine, weapons, energy).
    Picture labels(32, 23);
    DrawSmallText(labels, 0, 0, "HULL", ColourHullBar);
    DrawSmallText(labels, 0, 6, "ENGN", ColourEngineBar);
    DrawSmallText(labels, 0, 12, "WEAP", ColourWeaponsBar);
    DrawSmallText(labels, 0, 18, "ENRG", ColourEnergyBar);
    for (int y = 0; y < 23; ++y) labels.Set(30, y, Metal.At(0.45)); // a rule before the bars
    art.Sprites[13] = labels;
    // Target markers: hostile red, friendly green, four sizes each.
    const int mw[4] = {108, 56, 28, 12}, mh[4] = {108, 54, 27, 12};
    for (int i = 0; i < 4; ++i) {
        art.Sprites[16 + i] = Marker(mw[i], mh[i], ColourRed, 61);
        art.Sprites[20 + i] = Marker(mw[i], mh[i], ColourFriendly, 252);
    }
    // Edge markers: a world (ringed) and a ship (diamond) beyond the edge of the view.
    Picture edgeWorld(28, 27);
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 28; ++x) {
            const double r = std::hypot(x + 0.5 - 14, y + 0.5 - 13.5);
            if (r >= 10.5 && r <= 12.5) edgeWorld.Set(x, y, r < 11.5 ? 56 : 53);
            if (r <= 3.2) edgeWorld.Set(x, y, 60);
        }
    for (int k = 0; k < 4; ++k) { // ticks at the four points of the ring
        const int tx[4] = {14, 14, 1, 26}, ty[4] = {0, 25, 13, 13};
        for (int d = 0; d < 2; ++d) edgeWorld.Set(tx[k] - (k < 2 ? d : 0), ty[k] + (k < 2 ? d : 0), 56);
    }
    art.Sprites[24] = edgeWorld;
    art.Sprites[25] = FromRows({".....yy.....", "....y..y....", "...y....y...", "..y......y..",
                                ".y...ww...y.", "y...wwww...y", "y...wwww...y", ".y...ww...y.",
                                "..y......y..", "...y....y...", "....y..y....", ".....yy....."},
                               {{'y', 56}, {'w', 60}});
    // The menus' pointer, hot spot at the top left.
    art.Sprites[26] =
        FromRows({"o...........", "oo..........", "owo.........", "owwo........", "owwwo.......",
                  "owwwwo......", "owwwwwo.....", "owwoooo.....", "ooo........."},
                 {{'o', Glow.At(0.75)}, {'w', ColourWhite}});
    // Scanner blip.
    art.Sprites[29] = FromRows({".abccba.", "abcddcba", ".abccba."},
                               {{'a', Glow.At(0.35)}, {'b', Glow.At(0.6)}, {'c', Glow.At(0.8)}, {'d', 15}});
}

Picture MakeWorldPicture(int h, int w, int ht) {
    return h == 8 ? Station(w, ht) : World(h, w, ht);
}

void MakeWorlds(BuiltinArt& art) {
    for (int h = 1; h <= 8; ++h) {
        const int base = 3 * h + 27;
        const int smallH = (h == 3 || h == 8) ? 24 : 25;
        const int midH = h == 8 ? 50 : 51;
        if (h == 8) {
            art.Sprites[base] = Station(104, 103);
            art.Sprites[base + 1] = Station(52, midH);
            art.Sprites[base + 2] = Station(28, smallH);
        } else {
            art.Sprites[base] = World(h, 104, 103);
            art.Sprites[base + 1] = World(h, 52, midH);
            art.Sprites[base + 2] = World(h, 28, smallH);
        }
    }
    art.Sprites[54] = Asteroid(32, 31);
    art.Sprites[55] = Asteroid(16, 15);
    art.Sprites[56] = Asteroid(8, 7);
}
