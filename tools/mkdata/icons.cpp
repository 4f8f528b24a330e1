// The desktop icons: a ship of the game over its homeworld, drawn with the battle palette at
// 64 x 64 and given at 32, 64, 128 and 256 pixels (halved by averaging, enlarged pixel for
// pixel so the art stays crisp).
#include <cstdio>
#include <vector>

#include "art.h"
#include "machine/files/png.h"
#include "mkdata.h"

namespace {

constexpr int Base = 64;

Picture IconPicture() {
    Picture icon(Base, Base);
    // A few stars of the star colours, placed by the art's own generator so the icon never
    // changes from build to build.
    ArtRandom rnd(1515);
    for (int i = 0; i < 26; ++i) icon.Set(rnd.Below(Base), rnd.Below(Base), std::uint8_t(6 + rnd.Below(10)));
    const int worldSize = 50;
    const Picture world = MakeWorldPicture(1, worldSize, worldSize);
    const int wx = Base - worldSize + 14, wy = Base - worldSize + 14;
    for (int y = 0; y < worldSize; ++y)
        for (int x = 0; x < worldSize; ++x)
            if (const std::uint8_t c = world.Get(x, y)) icon.Set(wx + x, wy + y, c);
    // The ship as the battle shows it (the middle 56 x 56), nose up, in front of the world.
    const Picture ship = MakeShip(3);
    const int sx = -8, sy = -10;
    for (int y = 12; y < 68; ++y)
        for (int x = 12; x < 68; ++x)
            if (const std::uint8_t c = ship.Get(x, y)) icon.Set(sx + x, sy + y, c);
    return icon;
}

std::vector<std::uint8_t> Rgb8(const Picture& p, const Palette& pal) {
    std::vector<std::uint8_t> rgb(std::size_t(p.W) * p.H * 3);
    for (int i = 0; i < p.W * p.H; ++i) {
        const Rgb& c = pal[p.Px[std::size_t(i)]];
        rgb[std::size_t(i) * 3] = std::uint8_t(c.R * 255 / 63);
        rgb[std::size_t(i) * 3 + 1] = std::uint8_t(c.G * 255 / 63);
        rgb[std::size_t(i) * 3 + 2] = std::uint8_t(c.B * 255 / 63);
    }
    return rgb;
}

// `size` pixels square from the base picture: each base pixel repeated, or blocks averaged.
std::vector<std::uint8_t> Resize(const std::vector<std::uint8_t>& rgb, int size) {
    std::vector<std::uint8_t> out(std::size_t(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0, n = 0;
                if (size >= Base) {
                    sum = rgb[(std::size_t(y * Base / size) * Base + x * Base / size) * 3 + ch];
                    n = 1;
                } else {
                    const int k = Base / size;
                    for (int dy = 0; dy < k; ++dy)
                        for (int dx = 0; dx < k; ++dx, ++n)
                            sum += rgb[(std::size_t(y * k + dy) * Base + x * k + dx) * 3 + ch];
                }
                out[(std::size_t(y) * size + x) * 3 + ch] = std::uint8_t((sum + n / 2) / n);
            }
    return out;
}

} // namespace

bool MakeIcons(const std::string& folder) {
    const std::vector<std::uint8_t> rgb = Rgb8(IconPicture(), BattlePalette());
    for (int size : {32, 64, 128, 256}) {
        const std::string file = folder + "/drellvane-" + std::to_string(size) + ".png";
        std::string error;
        if (!machine::WriteRgbPng(file, size, size, Resize(rgb, size).data(), error)) {
            std::fprintf(stderr, "mkdata: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}
