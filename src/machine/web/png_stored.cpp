// PNG files without libpng (the page has none): the rows go into the zlib stream as stored
// blocks. The files are larger than compressed ones but read back as the same pictures.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/files/png.h"

namespace machine {

namespace {

// Builds a PNG wholly in memory, then writes it to disk in one go. Both public writers pass their
// pixel layout to Write, which puts the chunks in the order PNG demands; Stored wraps the rows for
// IDAT and Chunk frames each body with its length and CRC. The CRC table is filled on the first
// call and shared by later ones.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static std::uint32_t table[256];
    // Entry 0 is zero even in a filled table, so entry 1 tells whether it has been built.
    if (!table[1])
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG's fields and zlib's checksum need on any host.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    Put32(out, static_cast<std::uint32_t>(body.size()));
    // The CRC covers type and body but not the length, hence a start taken after it; an index,
    // since the inserts may move the buffer.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc(out.data() + start, out.size() - start));
}

// Rows of `rowBytes` each, every one after filter byte 0, as a zlib stream of stored blocks.
std::vector<std::uint8_t> Stored(const std::uint8_t* pixels, int rows, std::size_t rowBytes) {
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(rows) * (rowBytes + 1));
    for (int y = 0; y < rows; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + y * rowBytes, pixels + (y + 1) * rowBytes);
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // Tested at the end so that even empty input yields one block, marked final.
    do {
        // A stored block's length has 16 bits. 400 rows of 640 RGB pixels make 768400 bytes with
        // their filter bytes: eleven full blocks and one of 47515.
        const std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        // Length, then its complement, both low byte first, unlike the big-endian fields
        // elsewhere.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the unwrapped bytes, block headers excluded; reducing at every step keeps both
    // sums within 16 bits.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

bool Write(const std::string& file, int width, int height, std::uint8_t colourType,
           const std::uint8_t* pixels, std::size_t rowBytes, const std::vector<std::uint8_t>& palette,
           std::string& error) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    Chunk(png, "IHDR", header);
    if (!palette.empty()) Chunk(png, "PLTE", palette);
    Chunk(png, "IDAT", Stored(pixels, height, rowBytes));
    Chunk(png, "IEND", {});
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // fclose comes first in the test so the file is closed even after a short write, and a failure
    // while flushing is still reported.
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

} // namespace

bool WriteIndexedPng(const std::string& file, const IndexedPicture& picture, std::string& error) {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < picture.Colours; ++i)
        palette.insert(palette.end(), picture.Palette[i], picture.Palette[i] + 3);
    return Write(file, picture.Width, picture.Height, 3, picture.Pixels,
                 static_cast<std::size_t>(picture.Width), palette, error);
}

bool WriteRgbPng(const std::string& file, int width, int height, const std::uint8_t* rgb,
                 std::string& error) {
    return Write(file, width, height, 2, rgb, static_cast<std::size_t>(width) * 3, {}, error);
}

} // namespace machine
