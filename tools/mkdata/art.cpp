// MakeArt: draws every built-in picture, writes the data files and the generated source of
// the pictures compiled into the game.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "art.h"
#include "battle/setup/password.h"
#include "mkdata.h"

BuiltinArt MakeBuiltinArt() {
    BuiltinArt art;
    art.Sprites.resize(57);
    art.Ships.resize(10);
    art.Logos.resize(7);
    MakeSmallSprites(art);
    MakeWorlds(art);
    for (int c = 1; c <= 9; ++c) art.Ships[c] = MakeShip(c);
    MakeLogosAndBanner(art);
    art.Font = FontDescriptorBytes();
    art.Scroller = MakeScrollerShapes();
    return art;
}

bool WriteFileIfChanged(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string PaletteFileText(const Palette& p) {
    std::string text;
    for (const Rgb& c : p)
        for (int v : {int(c.R), int(c.G), int(c.B)}) text += std::to_string(v) + "\r\n";
    return text;
}

namespace {

void ByteArray(std::ostringstream& out, const std::string& decl, const std::vector<std::uint8_t>& bytes) {
    out << decl << " = {";
    int column = 200;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string v = std::to_string(bytes[i]);
        if (column + v.size() > 100) {
            out << "\n";
            column = 0;
        }
        out << v << ',';
        column += int(v.size()) + 1;
    }
    out << "};\n";
}

std::string ImagesSource(const BuiltinArt& art) {
    std::ostringstream out;
    out << "// Drawn by tools/mkdata at build time; do not edit.\n#include "
           "\"graphics/images.h\"\n\nnamespace {\n";
    for (int n = 1; n <= 56; ++n)
        if (art.Sprites[n].W)
            ByteArray(out, "std::uint8_t Sprite" + std::to_string(n) + "[]", art.Sprites[n].Linear());
    for (int c = 1; c <= 9; ++c)
        ByteArray(out, "const std::uint8_t Ship" + std::to_string(c) + "[]", art.Ships[c].Linear());
    for (int n = 1; n <= 6; ++n)
        ByteArray(out, "const std::uint8_t Logo" + std::to_string(n) + "[]", art.Logos[n].Linear());
    ByteArray(out, "const std::uint8_t BannerLeft[]", art.BannerLeft.Linear());
    ByteArray(out, "const std::uint8_t BannerRight[]", art.BannerRight.Linear());
    out << "} // namespace\n\nArray1<std::uint8_t*, 56> BuiltinSprites = {{";
    for (int n = 1; n <= 56; ++n) {
        if (n % 8 == 1) out << "\n";
        out << (art.Sprites[n].W ? "Sprite" + std::to_string(n) : std::string("nullptr")) << ", ";
    }
    out << "}};\nArray1<const std::uint8_t*, 9> ShipPictures = {{";
    for (int c = 1; c <= 9; ++c) out << "Ship" << c << ", ";
    out << "}};\nArray1<const std::uint8_t*, 6> IntroLogos = {{";
    for (int n = 1; n <= 6; ++n) out << "Logo" << n << ", ";
    out << "}};\nconst std::uint8_t* const TitleBannerLeft = BannerLeft;\n"
           "const std::uint8_t* const TitleBannerRight = BannerRight;\n";
    ByteArray(out, "const std::uint8_t GameFont[676]", art.Font);
    out << "Array1<ScrollerRecord, 35> ScrollerShapes = {{";
    for (const auto& r : art.Scroller) {
        out << "\n{" << r[0] << ", {";
        for (int k = 0; k < 5; ++k) out << "{" << r[1 + 2 * k] << ", " << r[2 + 2 * k] << "}, ";
        out << "}},";
    }
    out << "\n}};\n";
    return out.str();
}

bool CheckArt(const BuiltinArt& art) {
    bool ok = true;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "mkdata: %s\n", what.c_str());
        ok = false;
    };
    for (int n = 1; n <= 56; ++n)
        if (art.Sprites[n].W % 4) fail("sprite " + std::to_string(n) + " is not a multiple of 4 wide");
    if (art.Font.size() != 676) fail("the font is not 676 bytes");
    if (art.Scroller.size() != 35) fail("the scroller needs 35 shapes");
    for (int i = 1; i <= 3; ++i)
        if (DescramblePassword(LevelPasswords[i]) != PasswordTexts[i - 1])
            fail("level password " + std::to_string(i) + " does not read \"" + PasswordTexts[i - 1] + "\"");
    return ok;
}

} // namespace

bool MakeArt(const MkdataPaths& paths) {
    const BuiltinArt art = MakeBuiltinArt();
    if (!CheckArt(art)) return false;
    const std::string d = paths.Data + "/";
    return WriteFileIfChanged(d + "pal1.pal", PaletteFileText(BattlePalette())) &&
           WriteFileIfChanged(d + "pal3.pal", PaletteFileText(MenuPalette())) &&
           WriteFileBytes(d + "qox.dat", ScreenImageBytes(MakeSplashScreen())) &&
           WriteFileBytes(d + "back.dat", ScreenImageBytes(MakeBackScreen())) &&
           WriteFileBytes(d + "title.dat", ScreenImageBytes(MakeTitleScreen())) &&
           WriteFileBytes(d + "level.dat", LevelFileBytes()) &&
           WriteFileIfChanged(d + "config2.dat", DefaultSettingsText()) &&
           WriteFileIfChanged(paths.Source + "/images_data.cpp", ImagesSource(art));
}
