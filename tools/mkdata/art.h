// The game's art: the palettes' shared ramps and the makers of every picture and file.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

// Ramps shared by the battle palette ("pal1.pal") and the menu palette ("pal3.pal").
namespace Ramps {
constexpr Ramp Stars{1, 15};   // cool greys, 15 white
constexpr Ramp Metal{16, 16};  // hull plating
constexpr Ramp Glow{32, 11};   // engines and lights: deep blue to white
constexpr Ramp Fire{43, 14};   // orange to pale gold (43..56)
constexpr Ramp Ocean{65, 16};  // deep blue to shallow cyan
constexpr Ramp Land{81, 16};   // forest green to dry grass
constexpr Ramp Jade{97, 8};    // bright green (class 2's text at 104)
constexpr Ramp Sand{105, 16};  // rust to pale sand
constexpr Ramp Moss{121, 10};  // dark bird-green hull
constexpr Ramp Sky{131, 6};    // periwinkle (class 6's text at 136)
constexpr Ramp Brick{137, 10}; // red-brown hull
constexpr Ramp Aqua{147, 6};   // aqua (class 3's text at 152)
constexpr Ramp Violet{153, 10};
constexpr Ramp Magenta{163, 6}; // class 9's text at 168
constexpr Ramp Brass{169, 16};
constexpr Ramp Ice{185, 16}; // clouds, ice caps
constexpr Ramp Rock{201, 16};
constexpr Ramp Flame{217, 11}; // exhaust and lava: dark red to white-yellow
constexpr Ramp Rose{233, 6};   // class 8's text at 238
} // namespace Ramps

// Fixed roles.
constexpr std::uint8_t ColourWhite = 15;
constexpr std::uint8_t ColourRed = 64; // sparks, hostile markers, class 7
constexpr std::uint8_t ColourEngineBar = 228;
constexpr std::uint8_t ColourWeaponsBar = 232;
constexpr std::uint8_t ColourEnergyBar = 236;
constexpr std::uint8_t ColourHullBar = 253;
constexpr std::uint8_t ColourFriendly = 239;

Palette BattlePalette();
Palette MenuPalette();
// The palette of "back.dat": colours 1..32 for the logos (they stay put while the scroller
// turns the rest), 33..254 one smooth cycle.
Palette ScrollerPalette();

// Every built-in picture, in the game's numbering.
struct BuiltinArt {
    std::vector<Picture> Sprites; // index 1..56; empty pictures for 14, 15, 27, 28 (W == 0)
    std::vector<Picture> Ships;   // index 1..9
    std::vector<Picture> Logos;   // index 1..6
    Picture BannerLeft, BannerRight;
    std::vector<std::uint8_t> Font;                     // 676 bytes
    std::vector<std::array<std::int16_t, 11>> Scroller; // 35 records: count, x1, y1, .. x5, y5
};
BuiltinArt MakeBuiltinArt();

void MakeSmallSprites(BuiltinArt& art);
void MakeWorlds(BuiltinArt& art);
Picture MakeShip(int shipClass);
// A homeworld (1..7) as a lit disc of the given size; 8 is the station.
Picture MakeWorldPicture(int h, int w, int ht);
void MakeLogosAndBanner(BuiltinArt& art);
std::vector<std::array<std::int16_t, 11>> MakeScrollerShapes();

// A full-screen image: 320 x 200 pixels and its palette.
struct ScreenImage {
    Picture Pixels{320, 200};
    Palette Colours{};
};
ScreenImage MakeSplashScreen(); // "qox.dat"
ScreenImage MakeBackScreen();   // "back.dat"
ScreenImage MakeTitleScreen();  // "title.dat"
std::vector<std::uint8_t> ScreenImageBytes(const ScreenImage& s);

std::vector<std::uint8_t> LevelFileBytes();
std::string DefaultSettingsText();
// The passwords stored scrambled in the game, in level order.
extern const char* const PasswordTexts[3];

// Writing files: false with a message when it fails.
bool WriteFileIfChanged(const std::string& path, const std::string& text);
std::string PaletteFileText(const Palette& p);

// The PNG contact sheet.
