// Full-screen images and palettes from the data files, the fades, the menu banner and the
// sprite table. The sprite table, palette files and fades sit in the battle library (the
// battle draws from them); this header gathers them for the menus and the intro.
#pragma once

#include <string>

#include "battle/view/sprites.h"

// Draws a 64770-byte screen image onto BackgroundPage (FreeVideoOffset) and captures its
// palette into CurrentPalette; the card is left black. A missing or short file shows black
// where it has nothing.
void LoadScreenImage(const std::string& name);

// The top of every menu screen: both visible page and background cleared, "pal3.pal" loaded
// but left dark, the 320 x 48 title banner on the background. The name is not used.
void DrawMenuBanner(const std::string& name);
