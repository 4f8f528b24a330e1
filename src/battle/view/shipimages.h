// Ship images turned to their headings: 100 frames of 3.6 degrees per class, made once per
// class and run behind the loading screen and kept in the class's extended-memory block
// (ShipImageBlocks, obtained at start-up); and the ship card of the selection screen.
#pragma once

#include <cstdint>

#include "machine/runtime/array1.h"
#include "services/xms.h"

constexpr int ShipFrameBytes = static_cast<int>(ShipImageBytes); // a 56 x 56 LinearBitmap
constexpr int ShipFramesPerClass = ShipImagesPerClass;

// Classes whose frames have been made (never cleared during a run).
extern Array1<bool, 9> FramesMade;
// Classes the coming battle needs (set by battle set-up).
extern Array1<bool, 9> InBattle;

// Turns frame f (0..99) of class c into the work buffer (sprite 81) and moves it to offset
// f x 3138 of the class's block. The blocks must be held (AllocateShipImageBlocks).
void TurnShipFrame(int c, int f);

// The angle a frame is turned by (degrees, 1..360) and the frame a heading uses.
int FrameAngle(int f);
int FrameForHeading(int heading);

// Moves frame f of class c from the class's block into sprite 81 (the work buffer).
void FetchShipFrame(int c, int f);

// The loading line's figure for frame f of the k-th of n classes.
int LoadingPercent(int k, int f, int n);

// Makes the frames of every class in the battle over BackgroundPage, then waits at
// "Press any key to commence combat" (the key stays in the queue).
void LoadingScreen();

// One step of the loading screen's outward star flight, drawn on the hidden page where it
// is still black.
void FlyLoadingStars();

// The animated card of class c; the finished card becomes BackgroundPage.
void ShipCard(int c);

// Forgets every made frame (a fresh run; tests).
void ForgetShipFrames();
