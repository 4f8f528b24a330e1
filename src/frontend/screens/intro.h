// The opening show in 320 x 200: the splash with its jingle, two logos, the title picture
// and the scroller of stencil letters over cycling colours. Any key shortens it.
#pragma once

#include <cstdint>

#include "machine/runtime/array1.h"

constexpr int ScrollerPasses = 15;
constexpr int ScrollerFrames = 150;

// What the last show did: which pictures were shown and how many frames each scroller pass
// ran (for the checks of how a key shortens the show).
struct IntroRunRecord {
    bool Splash = false;
    bool Logo1 = false;
    bool Logo2 = false;
    bool Title = false;
    int BackLoads = 0;
    Array1<int, ScrollerPasses> PassFrames;
};

extern IntroRunRecord IntroRun;

void PlayIntro();

// One step of the colour cycle over two 255-colour raw buffers (colours 1..255).
void RotateIntroColours(std::uint8_t* a, std::uint8_t* b);
