// Ship images turned to their headings: 100 frames of 3.6 degrees per class, made once per
// class and run behind the loading screen and kept in the frame store; and the ship card of
// the selection screen.
#pragma once

#include <cstdint>

#include "machine/array1.h"

constexpr int ShipFrameBytes = 3138; // a 56 x 56 LinearBitmap
constexpr int ShipFramesPerClass = 100;

// Classes whose frames have been made (never cleared during a run).
extern Array1<bool, 9> FramesMade;
// Classes the coming battle needs (set by battle set-up).
extern Array1<bool, 9> InBattle;

// Turns frame f (0..99) of class c into the work buffer and stores it.
void TurnShipFrame(int c, int f);

// The angle a frame is turned by (degrees, 1..360) and the frame a heading uses.
int FrameAngle(int f);
int FrameForHeading(int heading);

// Copies frame f of class c from the store into sprite 81 (the work buffer).
void FetchShipFrame(int c, int f);
// The stored bytes of frame f of class c (3138 bytes).
const std::uint8_t* StoredShipFrame(int c, int f);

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
