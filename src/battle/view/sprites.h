// The numbered sprite table (built-in pictures prepared once at start-up, plus the ship
// picture and its 56 x 56 work buffer), the current palette that every fade dims, palette
// files and the two fades. They live with the battle because the battle draws from them;
// the menus reach them through frontend/screens/screens.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "machine/runtime/array1.h"

constexpr int SpriteNumbers = 81;

// Width and height in pixels as the picture's header gave them before any conversion.
extern Array1<std::int32_t, SpriteNumbers> SpriteWidth;
extern Array1<std::int32_t, SpriteNumbers> SpriteHeight;
// The sprite's bitmap; null when the number has no picture.
extern Array1<const std::uint8_t*, SpriteNumbers> SpriteImage;
// For the ship pair: the picture's centre pixel (n) and the work buffer's first pixel (n + 1).
extern Array1<const std::uint8_t*, SpriteNumbers> PixelPointer;

// The colours 1..255 last loaded; fades write it, dimmed, to the card.
extern PaletteBlock CurrentPalette;

// Fills sprite n (1..56) from the built-in pictures, converting the picture to planar form
// in place. A second call for the same n leaves the converted picture alone.
void PrepareSprite(int n);

// Sprite n := the 80 x 80 picture of ship class `shipClass`; sprite n + 1 := a fresh
// 56 x 56 buffer (the previous one is released).
void AssignShipImage(int shipClass, int n);

// The writable work buffer of sprite n + 1 after AssignShipImage (a 56 x 56 LinearBitmap).
std::uint8_t* ShipWorkBuffer(int n);
// Work buffers currently held (for checking that a reassignment releases the old one).
int ShipWorkBuffersHeld();

// Reads a palette file (768 lines of one decimal number each) into the card and
// CurrentPalette. What cannot be read is 0.
void LoadPaletteFile(const std::string& name);

// The intensities each fade writes, in order.
std::vector<std::uint8_t> FadeOutIntensities(int step);
std::vector<std::uint8_t> FadeInIntensities(int step);

// Dims CurrentPalette down from full and clears rows 0..199 of both pages.
void FadeOut(int step);
// Plays effect 3 and brings CurrentPalette up from black.
void FadeIn(int step);
