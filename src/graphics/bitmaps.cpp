#include "graphics/bitmaps.h"

#include <cstring>
#include <vector>

#include "graphics/modes.h"
#include "machine/pc/video.h"

namespace {

using machine::Vga;

// Where each of a planar bitmap's four blocks goes: which source columns and which byte
// column of the page. Rows are the same for all blocks.
struct Placement {
    std::int32_t FirstRow = 0; // source rows skipped
    std::int32_t Rows = 0;
    std::int32_t DestY = 0;
    std::int32_t Plane[4] = {};
    std::int32_t FirstColumn[4] = {}; // source columns skipped
    std::int32_t Columns[4] = {};
    std::int32_t DestColumn[4] = {};
};

// The unclipped placement at (x, y): block p goes to plane (x + p) mod 4, one byte column
// further right once the plane number has wrapped past 3.
Placement Place(std::int32_t x, std::int32_t y, std::int32_t n, std::int32_t h) {
    Placement pl;
    pl.Rows = h;
    pl.DestY = y;
    const std::int32_t k = x >> 2;
    for (int p = 0; p < 4; ++p) {
        const bool wraps = (x & 3) + p >= 4;
        pl.Plane[p] = ((x & 3) + p) & 3;
        pl.Columns[p] = n;
        pl.DestColumn[p] = k + (wraps ? 1 : 0);
    }
    return pl;
}

// Rows against ClipTop/ClipBottom; false when nothing is left. A bitmap sticking out at
// the top is cut there only; its bottom is then not examined.
bool ClipRows(Placement& pl, std::int32_t y, std::int32_t h) {
    if (y < VideoState.ClipTop) {
        const std::int32_t t = VideoState.ClipTop - y;
        if (t >= h) return false;
        pl.FirstRow = t;
        pl.Rows = h - t;
        pl.DestY = VideoState.ClipTop;
    } else if (y > VideoState.ClipBottom) {
        return false;
    } else {
        const std::int32_t room = VideoState.ClipBottom - y + 1;
        pl.Rows = h < room ? h : room;
    }
    return true;
}

// Byte columns against ClipLeft/ClipRight; false when nothing is left. Likewise a bitmap
// sticking out on the left is cut there only.
bool ClipColumns(Placement& pl, std::int32_t x, std::int32_t n) {
    const std::int32_t k = x >> 2;
    const std::int32_t left = VideoState.ClipLeft;
    const std::int32_t right = VideoState.ClipRight;
    if (k < left) {
        const std::int32_t s = left - k;
        if (s >= n) return false;
        for (int p = 0; p < 4; ++p) {
            const bool wraps = (x & 3) + p >= 4;
            pl.FirstColumn[p] = wraps ? s - 1 : s;
            pl.Columns[p] = wraps ? n - s + 1 : n - s;
            pl.DestColumn[p] = left;
        }
    } else if (k > right) {
        return false;
    } else if (k + n - 1 > right) {
        for (int p = 0; p < 4; ++p) {
            const bool wraps = (x & 3) + p >= 4;
            pl.Columns[p] = wraps ? right - k : right - k + 1;
        }
    }
    return true;
}

// One map-mask write per block, then its rows; masked drawing skips the zero bytes.
template <bool Masked> void Draw(const Placement& pl, std::uint16_t page, const std::uint8_t* bitmap) {
    const std::int32_t n = bitmap[0];
    const std::int32_t h = bitmap[1];
    const std::int32_t rowBytes = VideoState.RowBytes;
    for (int p = 0; p < 4; ++p) {
        const std::int32_t count = pl.Columns[p];
        if (count <= 0 || pl.Rows <= 0) continue;
        std::uint8_t* plane = Vga.Planes[pl.Plane[p]];
        const std::uint8_t* src = bitmap + 2 + p * n * h + pl.FirstRow * n + pl.FirstColumn[p];
        auto o = static_cast<std::uint16_t>(page + pl.DestY * rowBytes + pl.DestColumn[p]);
        for (std::int32_t row = 0; row < pl.Rows; ++row) {
            if constexpr (Masked) {
                for (std::int32_t c = 0; c < count; ++c)
                    if (src[c] != 0) plane[static_cast<std::uint16_t>(o + c)] = src[c];
            } else if (o + count <= 65536) {
                std::memcpy(plane + o, src, static_cast<std::size_t>(count));
            } else {
                for (std::int32_t c = 0; c < count; ++c) plane[static_cast<std::uint16_t>(o + c)] = src[c];
            }
            src += n;
            o = static_cast<std::uint16_t>(o + rowBytes);
        }
    }
    Vga.MapMask = static_cast<std::uint8_t>(1 << pl.Plane[3]);
}

template <bool Masked>
std::uint8_t DrawClipped(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap,
                         bool clipColumns) {
    const std::int32_t n = bitmap[0];
    const std::int32_t h = bitmap[1];
    Placement pl = Place(x, y, n, h);
    if (!ClipRows(pl, y, h)) return 1;
    if (clipColumns && !ClipColumns(pl, x, n)) return 1;
    Draw<Masked>(pl, page, bitmap);
    return 0;
}

// One axis of a scaled draw (size destination pixels showing source pixels) cut to the clip
// edges low..high, both inclusive. pos, the first destination pixel, moves up to low when it
// lies before it. Visible: the destination pixels left to draw; First: the source pixel the
// first of them shows; Error0: the stretch's error term there (-2 * size on an uncut axis).
struct Stretch {
    std::int32_t Visible;
    std::int32_t First;
    std::int32_t Error0;
};

Stretch ClipStretch(std::int32_t& pos, std::int32_t size, std::int32_t source, std::int32_t low, std::int32_t high) {
    Stretch s{size, 0, -2 * size};
    if (pos <= low) {
        const std::int32_t a = low - pos;
        pos = low;
        s.Visible -= a;
        s.First = (source * a) / size;
        s.Error0 = 2 * ((source * a) % size - size);
    }
    if (pos + s.Visible - 1 > high) s.Visible = high - pos + 1;
    return s;
}

template <bool Masked>
void Scale(std::int32_t x, std::int32_t y, std::int32_t dw, std::int32_t dh, std::uint16_t page,
           const std::uint8_t* bitmap) {
    const std::int32_t w = bitmap[0];
    const std::int32_t h = bitmap[1];
    const std::int32_t clipLeft = VideoState.ClipLeft * 4;
    const std::int32_t clipRight = VideoState.ClipRight * 4; // inclusive here
    const std::int32_t clipTop = VideoState.ClipTop;
    const std::int32_t clipBottom = VideoState.ClipBottom;
    // An empty source has no pixel to stretch.
    if (w == 0 || h == 0) return;
    if (dw < 2 || dh < 2 || y > clipBottom || y + dh - 1 < clipTop || x > clipRight || x + dw - 1 < clipLeft)
        return;
    const Stretch rows = ClipStretch(y, dh, h, clipTop, clipBottom);
    const Stretch columns = ClipStretch(x, dw, w, clipLeft, clipRight);

    const std::uint8_t* src = bitmap + 2;
    const std::int32_t rowBytes = VideoState.RowBytes;
    const std::int32_t h2 = 2 * h, dh2 = 2 * dh, w2 = 2 * w, dw2 = 2 * dw;
    // The stretch is stepped once per axis: the source column of every destination column
    // and the source row of every destination row. The pixels then go plane by plane and
    // row by row, so each plane's row is written in one run instead of column by column.
    const std::int32_t visibleColumns = columns.Visible > 0 ? columns.Visible : 0;
    const std::int32_t visibleRows = rows.Visible > 0 ? rows.Visible : 0;
    static std::vector<std::int32_t> sourceColumn, sourceRow;
    sourceColumn.resize(static_cast<std::size_t>(visibleColumns));
    sourceRow.resize(static_cast<std::size_t>(visibleRows));
    for (std::int32_t i = 0, c = columns.First, e = columns.Error0; i < visibleColumns; ++i) {
        sourceColumn[static_cast<std::size_t>(i)] = c;
        for (e += w2; e >= 0; e -= dw2) ++c;
    }
    for (std::int32_t j = 0, r = rows.First * w, e = rows.Error0; j < visibleRows; ++j) {
        sourceRow[static_cast<std::size_t>(j)] = r;
        for (e += h2; e >= 0; e -= dh2) r += w;
    }
    const std::int32_t plane0 = x & 3;
    const auto column0 = static_cast<std::uint16_t>(page + y * rowBytes + (x >> 2));
    for (std::int32_t i0 = 0; i0 < 4 && i0 < visibleColumns; ++i0) {
        std::uint8_t* dst = Vga.Planes[(plane0 + i0) & 3];
        const std::int32_t* sc = sourceColumn.data();
        auto o = static_cast<std::uint16_t>(column0 + (plane0 + i0) / 4);
        for (std::int32_t j = 0; j < visibleRows; ++j) {
            const std::uint8_t* line = src + sourceRow[static_cast<std::size_t>(j)];
            std::uint16_t d = o;
            for (std::int32_t i = i0; i < visibleColumns; i += 4) {
                const std::uint8_t pixel = line[sc[i]];
                if (!Masked || pixel != 0) dst[d] = pixel;
                d = static_cast<std::uint16_t>(d + 1);
            }
            o = static_cast<std::uint16_t>(o + rowBytes);
        }
    }
    Vga.MapMask = static_cast<std::uint8_t>(1 << ((plane0 + visibleColumns) & 3));
}

} // namespace

std::uint8_t LinearToPlanar(const std::uint8_t* source, std::uint8_t* destination) {
    const std::int32_t w = source[0];
    const std::int32_t h = source[1];
    if (w % 4 != 0) return 1;
    destination[0] = static_cast<std::uint8_t>(w / 4);
    destination[1] = static_cast<std::uint8_t>(h);
    const std::int32_t perPlane = w * h / 4;
    const std::uint8_t* pixels = source + 2;
    for (std::int32_t p = 0; p < 4; ++p) {
        std::uint8_t* block = destination + 2 + p * perPlane;
        for (std::int32_t i = 0; i < perPlane; ++i) block[i] = pixels[p + 4 * i];
    }
    return 0;
}

void PutPlanar(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap) {
    Draw<false>(Place(x, y, bitmap[0], bitmap[1]), page, bitmap);
}

void PutMaskedPlanar(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap) {
    Draw<true>(Place(x, y, bitmap[0], bitmap[1]), page, bitmap);
}

void GetPlanar(std::int16_t x, std::int16_t y, std::uint8_t columns, std::uint8_t rows, std::uint16_t page,
               std::uint8_t* destination) {
    destination[0] = columns;
    destination[1] = rows;
    const Placement pl = Place(x, y, columns, rows);
    const std::int32_t rowBytes = VideoState.RowBytes;
    std::uint8_t* out = destination + 2;
    for (int p = 0; p < 4; ++p) {
        Vga.ReadMap = static_cast<std::uint8_t>(pl.Plane[p]);
        const std::uint8_t* plane = Vga.Planes[pl.Plane[p]];
        auto o = static_cast<std::uint16_t>(page + y * rowBytes + pl.DestColumn[p]);
        for (std::int32_t row = 0; row < rows; ++row) {
            if (o + columns <= 65536) {
                std::memcpy(out, plane + o, static_cast<std::size_t>(columns));
                out += columns;
            } else {
                for (std::int32_t c = 0; c < columns; ++c) *out++ = plane[static_cast<std::uint16_t>(o + c)];
            }
            o = static_cast<std::uint16_t>(o + rowBytes);
        }
    }
}

std::uint8_t PutMaskedPlanarClipY(std::int16_t x, std::int16_t y, std::uint16_t page,
                                  const std::uint8_t* bitmap) {
    return DrawClipped<true>(x, y, page, bitmap, false);
}

std::uint8_t PutMaskedPlanarClipXY(std::int16_t x, std::int16_t y, std::uint16_t page,
                                   const std::uint8_t* bitmap) {
    return DrawClipped<true>(x, y, page, bitmap, true);
}

std::uint8_t PutPlanarClipXY(std::int16_t x, std::int16_t y, std::uint16_t page, const std::uint8_t* bitmap) {
    return DrawClipped<false>(x, y, page, bitmap, true);
}

void DrawScaled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, std::uint16_t page,
                const std::uint8_t* bitmap) {
    Scale<false>(x, y, width, height, page, bitmap);
}

void DrawScaledMasked(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                      std::uint16_t page, const std::uint8_t* bitmap) {
    Scale<true>(x, y, width, height, page, bitmap);
}

void DrawScaledAndReadBack(std::int16_t width, std::int16_t height, std::uint16_t page, std::uint8_t* bitmap) {
    const std::int32_t w = bitmap[0];
    const std::int32_t h = bitmap[1];
    const std::int32_t rowBytes = VideoState.RowBytes;
    const std::int32_t columns = w / 4;
    const bool plain = w == width && h == height && w % 4 == 0 && w > 0 && h >= 2 && VideoState.ClipLeft <= 0 &&
                       VideoState.ClipTop <= 0 && VideoState.ClipRight * 4 >= w - 1 &&
                       VideoState.ClipBottom >= h - 1 && page + (h - 1) * rowBytes + columns <= 65536;
    if (!plain) {
        DrawScaled(0, 0, width, height, page, bitmap);
        GetPlanar(0, 0, static_cast<std::uint8_t>(width / 4), static_cast<std::uint8_t>(height), page, bitmap);
        return;
    }
    // Block p of the planar form is every fourth pixel from p, row by row; each of its rows
    // is also the page's row in plane p.
    static std::uint8_t planar[2 + 255 * 255];
    std::uint8_t* out = planar + 2;
    for (std::int32_t p = 0; p < 4; ++p) {
        for (std::int32_t r = 0; r < h; ++r) {
            const std::uint8_t* line = bitmap + 2 + r * w + p;
            for (std::int32_t c = 0; c < columns; ++c) out[c] = line[4 * c];
            std::memcpy(Vga.Planes[p] + page + r * rowBytes, out, static_cast<std::size_t>(columns));
            out += columns;
        }
    }
    std::memcpy(bitmap + 2, planar + 2, static_cast<std::size_t>(w * h));
    bitmap[0] = static_cast<std::uint8_t>(columns);
    bitmap[1] = static_cast<std::uint8_t>(h);
    Vga.MapMask = 1;  // as the stretch leaves it: the plane after the last column, plane 0
    Vga.ReadMap = 3;  // as the read-back leaves it
}
