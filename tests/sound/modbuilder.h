// Small hand-made modules for the sound tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TestCell {
    int Period = 0, Sample = 0, Effect = 0, Param = 0;
};

// Lengths and loop points count words of two bytes, so LengthWords 2000 is a sample of 4000 bytes.
struct TestInstrument {
    int LengthWords = 0, Finetune = 0, Volume = 64, LoopStartWords = 0, LoopWords = 1;
    std::vector<std::int8_t> Bytes; // defaults to a square wave of the length
};

struct TestModule {
    int Channels = 4;
    std::string Signature = "M.K.";
    std::vector<TestInstrument> Instruments = std::vector<TestInstrument>(31);
    int SongLength = 1, Restart = 0;
    std::vector<int> Order = {0};
    std::vector<std::vector<TestCell>> Patterns; // 64 * Channels cells, row major

    // Adds empty patterns up to number n. Set Channels first, because it fixes the size of each
    // new pattern. A returned reference goes stale when a later call makes the list grow.
    std::vector<TestCell>& Pattern(int n) {
        while (static_cast<int>(Patterns.size()) <= n) Patterns.emplace_back(64 * Channels);
        return Patterns[n];
    }
    TestCell& At(int pattern, int row, int channel) { return Pattern(pattern)[row * Channels + channel]; }

    // Builds the file in order: a 20-byte title, 30 bytes an instrument, song length, restart, 128
    // order bytes, signature, patterns, sample data. With 31 instruments and a four-letter
    // signature the patterns begin at byte 1084. Without samples the file ends after the patterns
    // although the headers still give their lengths.
    std::vector<std::uint8_t> Bytes(bool withSamples = true) const {
        std::vector<std::uint8_t> o(20, 0);
        // Appends a 16-bit number with its high byte first.
        auto be16 = [&](int v) {
            o.push_back(static_cast<std::uint8_t>(v >> 8));
            o.push_back(static_cast<std::uint8_t>(v));
        };
        for (const auto& in : Instruments) {
            o.insert(o.end(), 22, 0);
            be16(in.LengthWords);
            o.push_back(static_cast<std::uint8_t>(in.Finetune));
            o.push_back(static_cast<std::uint8_t>(in.Volume));
            be16(in.LoopStartWords);
            be16(in.LoopWords);
        }
        o.push_back(static_cast<std::uint8_t>(SongLength));
        o.push_back(static_cast<std::uint8_t>(Restart));
        for (int k = 0; k < 128; ++k)
            o.push_back(static_cast<std::uint8_t>(k < static_cast<int>(Order.size()) ? Order[k] : 0));
        for (char c : Signature) o.push_back(static_cast<std::uint8_t>(c));
        int patterns = 0;
        // The number of patterns is the highest one named in the order plus 1, so there is at
        // least one. Those never filled in are written as empty cells.
        for (int k = 0; k < 128; ++k)
            patterns = std::max(patterns, (k < static_cast<int>(Order.size()) ? Order[k] : 0) + 1);
        for (int p = 0; p < patterns; ++p)
            for (int i = 0; i < 64 * Channels; ++i) {
                TestCell c = p < static_cast<int>(Patterns.size()) ? Patterns[p][i] : TestCell{};
                // The sample number is split over two bytes. Sample 17, period 428 (0x1AC), effect
                // 0xC with 0x20 become 11 AC 1C 20 in hexadecimal.
                o.push_back(static_cast<std::uint8_t>((c.Sample & 0xF0) | ((c.Period >> 8) & 15)));
                o.push_back(static_cast<std::uint8_t>(c.Period));
                o.push_back(static_cast<std::uint8_t>((c.Sample & 15) << 4 | (c.Effect & 15)));
                o.push_back(static_cast<std::uint8_t>(c.Param));
            }
        // Where Bytes is too short, a square wave fills the rest: sixteen bytes of -100, then
        // sixteen of 100.
        if (withSamples)
            for (const auto& in : Instruments)
                for (int i = 0; i < in.LengthWords * 2; ++i)
                    o.push_back(static_cast<std::uint8_t>(
                        i < static_cast<int>(in.Bytes.size()) ? in.Bytes[i] : ((i / 16) % 2 ? 100 : -100)));
        return o;
    }
};

// Every effect the player knows, on four channels with looped and one-shot samples.
inline TestModule EveryEffectModule() {
    TestModule m;
    m.Instruments[0] = TestInstrument{1000, 0, 48, 200, 800, {}};
    m.Instruments[1] = TestInstrument{600, 3, 64, 0, 1, {}};
    m.SongLength = 2;
    m.Order = {0, 1};
    const int effects[][2] = {{0x0, 0x37}, {0x1, 0x03}, {0x2, 0x03}, {0x3, 0x08}, {0x4, 0x46}, {0x5, 0x02},
                              {0x6, 0x20}, {0x7, 0x44}, {0x8, 0x40}, {0x9, 0x01}, {0xA, 0x03}, {0xC, 0x20},
                              {0xE, 0x12}, {0xE, 0x22}, {0xE, 0x31}, {0xE, 0x41}, {0xE, 0x58}, {0xE, 0x71},
                              {0xE, 0x93}, {0xE, 0xA2}, {0xE, 0xB2}, {0xE, 0xC3}, {0xE, 0xD2}};
    int row = 0;
    // The row moves on after each cell, so an effect takes four rows, one channel in each. The 23
    // effects need 92 rows and run on into row 27 of the second pattern.
    for (const auto& e : effects)
        for (int c = 0; c < 4; ++c)
            m.At(row / 64, row % 64, c) = TestCell{c % 2 ? 428 : 254, 1 + c % 2, e[0], e[1]}, ++row;
    return m;
}

// Returns the full path for the loaders. A second call with the same name replaces the file.
inline std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(::testing::TempDir()) + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
