// The program's one random generator: a 32-bit linear congruential generator. It scatters
// stars and sparks and scrambles the level passwords; no battle decision depends on it.
#pragma once

#include <cstdint>

namespace machine {

extern std::uint32_t RandSeed;

// Next draw in 0..n-1: (new seed x n) div 2^32. n = 0 gives 0.
std::uint16_t Random(std::uint16_t n);

// Seeds the generator from the clock.
void Randomize();

} // namespace machine
