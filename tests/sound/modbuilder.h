// Small hand-made modules for the sound tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TestCell {
    int Period = 0, Sample = 0, Effect = 0, Param = 0;
};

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

    std::vector<TestCell>& Pattern(int n) {
        while (static_cast<int>(Patterns.size()) <= n) Patterns.emplace_back(64 * Channels);
        return Patterns[n];
    }
    TestCell& At(int pattern, int row, int channel) { return Pattern(pattern)[row * Channels + channel]; }

    std::vector<std::uint8_t> Bytes(bool withSamples = true) const {
        std::vector<std::uint8_t> o(20, 0);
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
        for (int k = 0; k < 128; ++k)
            patterns = std::max(patterns, (k < static_cast<int>(Order.size()) ? Order[k] : 0) + 1);
        for (int p = 0; p < patterns; ++p)
            for (int i = 0; i < 64 * Channels; ++i) {
                TestCell c = p < static_cast<int>(Patterns.size()) ? Patterns[p][i] : TestCell{};
                o.push_back(static_cast<std::uint8_t>((c.Sample & 0xF0) | ((c.Period >> 8) & 15)));
                o.push_back(static_cast<std::uint8_t>(c.Period));
                o.push_back(static_cast<std::uint8_t>((c.Sample & 15) << 4 | (c.Effect & 15)));
                o.push_back(static_cast<std::uint8_t>(c.Param));
            }
        if (withSamples)
            for (const auto& in : Instruments)
                for (int i = 0; i < in.LengthWords * 2; ++i)
                    o.push_back(static_cast<std::uint8_t>(
                        i < static_cast<int>(in.Bytes.size()) ? in.Bytes[i] : ((i / 16) % 2 ? 100 : -100)));
        return o;
    }
};

inline std::string WriteTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = std::string(::testing::TempDir()) + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}
