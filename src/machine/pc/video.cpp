#include "machine/pc/video.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/pc/console.h"
#include "machine/runtime/runerror.h"

namespace machine {

VideoCard Vga;

namespace {

// Retraces are counted on a grid that starts again at every mode change: retrace k of the
// current display begins at Base + (k - BaseCount) seconds / rate.
std::uint64_t BaseNanos = 0;
std::uint32_t BaseCount = 0;

std::uint64_t Boundary(std::uint32_t k) {
    return BaseNanos + static_cast<std::uint64_t>(k - BaseCount) * 1000000000ull / detail::RetraceRate();
}

std::uint32_t CountAt(std::uint64_t nanos) {
    if (nanos < BaseNanos) return BaseCount;
    // The last k whose Boundary(k) (rounded down to the nanosecond) is not after `nanos`.
    const std::uint64_t d = nanos - BaseNanos;
    return BaseCount + static_cast<std::uint32_t>(((d + 1) * detail::RetraceRate() - 1) / 1000000000ull);
}

// The vertical retrace proper lasts a few scan lines; 1/20 of the frame is generous.
constexpr std::uint64_t RetraceFraction = 20;

bool PresentAtFlip = true;
std::uint16_t ShownStart = 0; // the start address and panning last shown in the window
std::uint8_t ShownPanning = 0;

void Present() {
    ShownStart = Vga.StartAddress;
    ShownPanning = Vga.PelPanning;
    detail::WindowPresent();
}

inline std::uint32_t Argb(const std::uint8_t* c) {
    const auto e = [](std::uint8_t v) {
        return static_cast<std::uint32_t>(((v & 63) << 2) | ((v & 63) >> 4));
    };
    return 0xFF000000u | (e(c[0]) << 16) | (e(c[1]) << 8) | e(c[2]);
}

} // namespace

namespace detail {

void PresentFlipsAtOnce(bool on) {
    PresentAtFlip = on;
}

std::uint32_t RetraceRate() {
    return Vga.Mode == Display::Graphics240 ? 60 : 70;
}

void LoadDefaultPalette() {
    // The sixteen text colours first, a grey ramp, then an even spread of hues: what the
    // card holds before the game loads its own palettes.
    static constexpr std::uint8_t Cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                                {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) std::memcpy(Vga.Dac[i], Cga[i], 3);
    for (int i = 0; i < 16; ++i)
        Vga.Dac[16 + i][0] = Vga.Dac[16 + i][1] = Vga.Dac[16 + i][2] = static_cast<std::uint8_t>(i * 63 / 15);
    for (int i = 32; i < 256; ++i) {
        const int k = i - 32;
        Vga.Dac[i][0] = static_cast<std::uint8_t>((k % 6) * 63 / 5);
        Vga.Dac[i][1] = static_cast<std::uint8_t>(((k / 6) % 6) * 63 / 5);
        Vga.Dac[i][2] = static_cast<std::uint8_t>(((k / 36) % 7) * 63 / 6);
    }
}

} // namespace detail

void SetDisplay(Display mode) {
    const std::uint64_t now = detail::TimeNanos();
    BaseCount = CountAt(now);
    BaseNanos = now;
    Vga.Mode = mode;
    // Setting the text mode clears the text screen and homes the cursor, as the BIOS does.
    if (mode == Display::Text) {
        ConsoleSetAttribute(0x07);
        ConsoleClear();
    }
}

std::uint32_t RetraceCount() {
    return CountAt(detail::TimeNanos());
}

bool InRetrace() {
    const std::uint64_t now = detail::TimeNanos();
    const std::uint64_t start = Boundary(CountAt(now));
    return now - start < 1000000000ull / detail::RetraceRate() / RetraceFraction;
}

void WaitRetrace() {
    // --crash: a fault on purpose at the first retrace in graphics, to see the report.
    if (!Options.Crash.empty() && Vga.Mode != Display::Text) CrashOnPurpose(Options.Crash.c_str());
    TakeInAll();
    // A wait right after a page flip shows the new page at once: nothing can change it while
    // we sleep, and showing it only when the retrace comes would hold every frame (and the
    // keys it answers) back by a whole retrace.
    const bool flipped = PresentAtFlip && Vga.Mode != Display::Text &&
                         (Vga.StartAddress != ShownStart || Vga.PelPanning != ShownPanning);
    if (flipped) Present();
    detail::SleepUntil(Boundary(RetraceCount() + 1));
    // The retrace has begun: the page at the start address goes to the screen.
    if (!flipped) Present();
    TakeInAll();
}

namespace {

// One shown row of palette indices: the four planes interleaved from window offset `line`,
// `shift` pixels in. Four pixels share a byte offset, so the planes are walked side by side
// (sixteen offsets at a time where the vector unit allows) instead of working out plane and
// offset for every pixel; an offset past the window's end wraps to its start as the card's
// 16-bit addresses do.
inline void GatherRow(std::uint16_t line, int shift, int width, std::uint8_t* out) {
    const int groups = (width + shift + 3) / 4;
    alignas(16) std::uint8_t wide[4 * 96];
    std::uint8_t* to = shift == 0 ? out : wide;
    const std::uint8_t* p0 = Vga.Planes[0];
    const std::uint8_t* p1 = Vga.Planes[1];
    const std::uint8_t* p2 = Vga.Planes[2];
    const std::uint8_t* p3 = Vga.Planes[3];
    int g = 0;
    const int straight = std::min(groups, 65536 - line); // groups before the wrap
#if defined(__SSE2__)
    for (; g + 16 <= straight; g += 16) {
        const int o = line + g;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + o));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + o));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + o));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + o));
        const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
        const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
        __m128i* t = reinterpret_cast<__m128i*>(to + 4 * g);
        _mm_storeu_si128(t, _mm_unpacklo_epi16(ab0, cd0));
        _mm_storeu_si128(t + 1, _mm_unpackhi_epi16(ab0, cd0));
        _mm_storeu_si128(t + 2, _mm_unpacklo_epi16(ab1, cd1));
        _mm_storeu_si128(t + 3, _mm_unpackhi_epi16(ab1, cd1));
    }
#endif
    for (; g < straight; ++g) {
        const int o = line + g;
        to[4 * g] = p0[o];
        to[4 * g + 1] = p1[o];
        to[4 * g + 2] = p2[o];
        to[4 * g + 3] = p3[o];
    }
    for (; g < groups; ++g) {
        const std::uint16_t o = static_cast<std::uint16_t>(line + g);
        to[4 * g] = p0[o];
        to[4 * g + 1] = p1[o];
        to[4 * g + 2] = p2[o];
        to[4 * g + 3] = p3[o];
    }
    if (shift != 0) std::memcpy(out, wide + shift, static_cast<std::size_t>(width));
}

// One row of indices through the DAC. The battle is mostly empty space, so eight pixels of
// one colour (the common case) are written as one colour; the others are looked up each.
inline void LookUpRow(const std::uint8_t* indices, const std::uint32_t* dac, int width, std::uint32_t* row) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, indices + x, 8);
        const std::uint64_t first = v & 0xFF;
        if (v == first * 0x0101010101010101ull) {
#if defined(__SSE2__)
            const __m128i c = _mm_set1_epi32(static_cast<int>(dac[first]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), c);
#else
            for (int k = 0; k < 8; ++k) row[x + k] = dac[first];
#endif
        } else {
            for (int k = 0; k < 8; ++k) row[x + k] = dac[(v >> (8 * k)) & 0xFF];
        }
    }
    for (; x < width; ++x) row[x] = dac[indices[x]];
}

constexpr int MaxGraphicsWidth = 320;

} // namespace

void RenderVisibleArgb(std::uint32_t* pixels, int pitch, int& width, int& height) {
    if (Vga.Mode == Display::Text) {
        width = 640;
        height = 400;
        detail::RenderTextScreen(pixels, pitch);
        return;
    }
    width = MaxGraphicsWidth;
    height = Vga.Mode == Display::Graphics200 ? 200 : 240;
    std::uint32_t dac[256];
    for (int i = 0; i < 256; ++i) dac[i] = Argb(Vga.Dac[i]);
    const int shift = (Vga.PelPanning >> 1) & 3;
    alignas(16) std::uint8_t indices[MaxGraphicsWidth];
    for (int y = 0; y < height; ++y) {
        GatherRow(static_cast<std::uint16_t>(Vga.StartAddress + y * Vga.RowBytes), shift, width, indices);
        LookUpRow(indices, dac, width, pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    }
}

void RenderVisibleIndexed(std::uint8_t* pixels, int& width, int& height, std::uint8_t palette[256][3],
                          int& colours) {
    if (Vga.Mode == Display::Text) {
        width = 640;
        height = 400;
        colours = 16;
        detail::RenderTextScreenIndexed(pixels, width);
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t c = detail::TextColour(i);
            palette[i][0] = static_cast<std::uint8_t>(c >> 16);
            palette[i][1] = static_cast<std::uint8_t>(c >> 8);
            palette[i][2] = static_cast<std::uint8_t>(c);
        }
        return;
    }
    width = 320;
    height = Vga.Mode == Display::Graphics200 ? 200 : 240;
    colours = 256;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = Argb(Vga.Dac[i]);
        palette[i][0] = static_cast<std::uint8_t>(c >> 16);
        palette[i][1] = static_cast<std::uint8_t>(c >> 8);
        palette[i][2] = static_cast<std::uint8_t>(c);
    }
    const int shift = (Vga.PelPanning >> 1) & 3;
    for (int y = 0; y < height; ++y)
        GatherRow(static_cast<std::uint16_t>(Vga.StartAddress + y * Vga.RowBytes), shift, width,
                  pixels + static_cast<std::ptrdiff_t>(y) * width);
}

void RenderVisible(std::uint8_t* rgb, int& width, int& height) {
    static std::uint32_t buffer[640 * 400];
    RenderVisibleArgb(buffer, 640, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = buffer[y * 640 + x];
            std::uint8_t* o = rgb + (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
        }
}

} // namespace machine
