// The one random generator: seed := seed x 134775813 + 1 (mod 2^32), the draw in 0..n-1 taken
// from the top of the product so that even small n see the well-mixed high bits.
#include "machine/runtime/random.h"

#include <chrono>

namespace machine {

std::uint32_t RandSeed = 0;

std::uint16_t Random(std::uint16_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(RandSeed) * n) >> 32);
}

void Randomize() {
    // Any changing value serves; the low bits of the clock change fastest.
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count() ^
                 std::chrono::system_clock::now().time_since_epoch().count();
    RandSeed = static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32);
}

} // namespace machine
