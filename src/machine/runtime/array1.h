// Fixed arrays indexed from 1, as the game's tables are: objects 1..25, slots 1..16,
// projectiles 1..12. Every access is range checked; a bad index is a run-time error (201),
// reported like any other, never a write outside the array.
#pragma once

#include <cstddef>

#include "machine/runtime/runerror.h"

template <typename T, std::size_t N, std::size_t First = 1> struct Array1 {
    T Items[N] = {};

    static constexpr std::size_t Low = First;
    static constexpr std::size_t High = First + N - 1;

    constexpr T& operator[](std::ptrdiff_t i) {
        if (i < static_cast<std::ptrdiff_t>(First) || i > static_cast<std::ptrdiff_t>(High))
            machine::RunError(201);
        return Items[i - First];
    }
    constexpr const T& operator[](std::ptrdiff_t i) const {
        if (i < static_cast<std::ptrdiff_t>(First) || i > static_cast<std::ptrdiff_t>(High))
            machine::RunError(201);
        return Items[i - First];
    }
    static constexpr std::size_t size() { return N; }
    T* begin() { return Items; }
    T* end() { return Items + N; }
    const T* begin() const { return Items; }
    const T* end() const { return Items + N; }
};
