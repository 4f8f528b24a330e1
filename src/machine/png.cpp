// Our own PNG encoder: 8-bit RGB in one deflate block with the fixed codes and a greedy
// matcher. Small, with no library behind it, and the same bytes on every machine, so a
// screenshot or the contact sheet can be compared byte for byte.
#include "machine/png.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "machine/detail.h"

namespace machine {

namespace {

// Packs bits into bytes from the lowest bit up. Fewer than eight bits wait in Acc between calls,
// so a code may straddle two bytes, and the last partial byte reaches Out only through Flush.
struct BitWriter {
    std::vector<std::uint8_t> Out;
    std::uint32_t Acc = 0;
    int Bits = 0;
    void Put(std::uint32_t v, int n) { // least significant bit first
        for (int i = 0; i < n; ++i) {
            Acc |= ((v >> i) & 1u) << Bits;
            if (++Bits == 8) {
                Out.push_back(std::uint8_t(Acc));
                Acc = 0;
                Bits = 0;
            }
        }
    }
    void PutCode(std::uint32_t code, int n) { // Huffman codes go most significant bit first
        // Put sends the low bit first, so the code goes out one bit at a time from its top: 13 in
        // 5 bits leaves as 0, 1, 1, 0, 1.
        for (int i = n - 1; i >= 0; --i) Put((code >> i) & 1u, 1);
    }
    void Flush() {
        // The unused high bits of the last byte stay zero.
        if (Bits) Out.push_back(std::uint8_t(Acc));
        Acc = 0;
        Bits = 0;
    }
};

// Writes a symbol of the fixed literal/length code: 0..255 are bytes, 256 ends the block, 257 and
// up are match lengths. The four ranges have their own widths, so byte 200 becomes 0x190 + 56 in 9
// bits.
void Literal(BitWriter& w, int v) {
    if (v < 144)
        w.PutCode(0x30 + v, 8);
    else if (v < 256)
        w.PutCode(0x190 + (v - 144), 9);
    else if (v < 280)
        w.PutCode(v - 256, 7);
    else
        w.PutCode(0xC0 + (v - 280), 8);
}

// Smallest match length of each length symbol from 257 on; LenExtra gives the number of bits that
// follow to say how far above it the length lies. DistBase and DistExtra do the same for
// distances.
const int LenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int DistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Greedy matching over hash chains: head holds the latest position for each hash of three bytes,
// prev links each position to the one before it with the same hash. Positions are kept as int,
// with -1 ending a chain.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    BitWriter w;
    w.Put(1, 1); // last block
    w.Put(1, 2); // fixed codes
    const int hashSize = 1 << 15, window = 32768;
    std::vector<int> head(hashSize, -1), prev(data.size(), -1);
    auto hash = [&](std::size_t i) {
        // Different triples can share a hash, since the mask drops the high bits of the first
        // byte; the byte comparison below decides what really matches.
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (hashSize - 1);
    };
    std::size_t i = 0;
    auto insert = [&](std::size_t at) {
        // The last two positions have no full triple to hash.
        if (at + 2 < data.size()) {
            const int h = hash(at);
            prev[at] = head[h];
            head[h] = int(at);
        }
    };
    while (i < data.size()) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < data.size()) {
            int cand = head[hash(i)];
            // Chains run from near to far, so the first candidate outside the window ends the
            // search. The 48 tries bound the time spent on repetitive data.
            for (int tries = 0; cand >= 0 && tries < 48 && int(i) - cand <= window;
                 ++tries, cand = prev[cand]) {
                int len = 0;
                const int limit = int(std::min<std::size_t>(258, data.size() - i));
                while (len < limit && data[cand + len] == data[i + len]) ++len;
                // Strictly longer only, so among equal lengths the nearest wins, which never costs
                // more distance bits.
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = int(i) - cand;
                    if (len == limit) break;
                }
            }
        }
        if (bestLen >= 3) {
            // Length 20 at distance 100, for example, finds base 19, so symbol 269 with 1 in two
            // extra bits, then distance code 13 (base 97) with 3 in five extra bits.
            int c = 28;
            while (LenBase[c] > bestLen) --c;
            Literal(w, 257 + c);
            w.Put(std::uint32_t(bestLen - LenBase[c]), LenExtra[c]);
            int d = 29;
            while (DistBase[d] > bestDist) --d;
            w.PutCode(std::uint32_t(d), 5);
            w.Put(std::uint32_t(bestDist - DistBase[d]), DistExtra[d]);
            // Positions inside the match are entered too, so later data can match from the middle
            // of it.
            for (int k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            Literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    Literal(w, 256);
    w.Flush();
    return w.Out;
}

// CRC-32 by table, a byte at a time. The inversion on entry and exit lets a caller pass an earlier
// result as `crc` to continue over more data.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    static std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t k = 0; k < 256; ++k) {
            std::uint32_t c = k;
            for (int j = 0; j < 8; ++j) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[k] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// Appends one PNG chunk; `type` must have at least four characters. The length counts the body
// alone, while the checksum covers type and body.
void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    Be32(png, std::uint32_t(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    Be32(png, Crc(typed.data(), typed.size()));
}

} // namespace

std::vector<std::uint8_t> EncodePng(int w, int h, const std::uint8_t* rgb) {
    std::vector<std::uint8_t> raw;
    // Each row is one filter byte and 3 * w colour bytes.
    raw.reserve(std::size_t(h) * (3 * w + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgb + std::ptrdiff_t(y) * 3 * w, rgb + std::ptrdiff_t(y + 1) * 3 * w);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    const std::vector<std::uint8_t> body = Deflate(raw);
    z.insert(z.end(), body.begin(), body.end());
    // Adler-32 of the uncompressed rows, not of the deflate output, closes the zlib stream.
    // Reducing at every byte keeps both sums within 16 bits.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, (b << 16) | a);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    Be32(ihdr, std::uint32_t(w));
    Be32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

namespace detail {

bool WritePng(const std::string& file, const std::uint8_t* rgb, int width, int height) {
    const std::vector<std::uint8_t> out = EncodePng(width, height, rgb);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write; its result also
    // tells of buffered bytes that could not be written.
    return std::fclose(f) == 0 && ok;
}

} // namespace detail

} // namespace machine
