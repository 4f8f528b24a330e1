// The game's music player and mixer against libxmp and libopenmpt at equal settings: one
// second of a module rendered mono at 22222 Hz (8-bit out where the library offers it;
// libopenmpt gives 16-bit at best), with nearest and with linear interpolation, no volume
// ramping and no effects of the libraries' own. Ours renders as the game plays: the 1024 Hz
// timer runs the song and the mixer, and the card plays the ring (headless, into nothing).
// For each module the ratios are our speed against each library's (above 1: we are faster).
// Also one second of the music with four effects, against one second of real time.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h> // for the test modules' helpers only

#include "budget.h"

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tests/sound/modbuilder.h"
#include "machine/pc/audio.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

constexpr int Rate = 22222;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string Data = DRELL_DATA_DIR;

// Eight channels sounding all the time: looped samples at high and low notes (both sides of
// the interpolation rule), a new note on every channel every four rows.
std::vector<std::uint8_t> EightChannelModule() {
    TestModule m;
    m.Channels = 8;
    m.Signature = "8CHN";
    m.Instruments[0] = TestInstrument{2000, 0, 64, 0, 2000, {}};
    m.Instruments[1] = TestInstrument{300, 0, 40, 0, 300, {}};
    for (int i = 0; i < 4000; ++i)
        m.Instruments[0].Bytes.push_back(static_cast<std::int8_t>((i * 37) % 251 - 125));
    const int periods[] = {856, 428, 214, 113, 678, 339, 170, 127};
    for (int row = 0; row < 64; row += 4)
        for (int c = 0; c < 8; ++c) m.At(0, row, c) = TestCell{periods[(c + row / 4) % 8], 1 + c % 2, 0, 0};
    return m.Bytes();
}

struct TestSong {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    std::string Path; // for our loader, which reads a file
};

std::vector<TestSong>& Modules() {
    static std::vector<TestSong> m;
    return m;
}

// Real modules from Debian's game data packages, read where the package installs them (they
// are not ours to copy). Short songs of a few tiny looped samples are the hardest case for a
// mixer that works in runs between loop ends.
struct InstalledModule {
    const char* Package;
    const char* Path;
};
constexpr InstalledModule RealModules[] = {
    {"circuslinux-data", "/usr/share/games/circuslinux/data/music/hiscreen.mod"},
    {"circuslinux-data", "/usr/share/games/circuslinux/data/music/hiscore.mod"},
    {"tecnoballz-data", "/usr/share/games/tecnoballz/musics/high-score.mod"},
    {"freedroid-data", "/usr/share/games/freedroid/sound/android-commando_hiscore.mod"},
    {"freedroid-data", "/usr/share/games/freedroid/sound/The_Last_V8.mod"},
};

void MakeModules() {
    Modules().push_back({"music.dat", ReadAll(Data + "/music.dat"), Data + "/music.dat"});
    Modules().push_back({"effects.mod", EveryEffectModule().Bytes(), ""});
    Modules().push_back({"eight.mod", EightChannelModule(), ""});
    for (const InstalledModule& r : RealModules) {
        std::vector<std::uint8_t> bytes = ReadAll(r.Path);
        if (bytes.empty()) {
            std::fprintf(stderr, "bench_mixer: no %s (apt-get install %s); left out\n", r.Path, r.Package);
            continue;
        }
        const std::string path = r.Path;
        Modules().push_back({path.substr(path.rfind('/') + 1), std::move(bytes), path});
    }
    for (TestSong& m : Modules()) {
        if (!m.Path.empty()) continue;
        m.Path = ::testing::TempDir() + "bench_" + m.Name;
        std::FILE* f = std::fopen(m.Path.c_str(), "wb");
        if (f) {
            std::fwrite(m.Bytes.data(), 1, m.Bytes.size(), f);
            std::fclose(f);
        }
    }
}

// One second: 1024 timer interrupts, each mixing what the card has played since.
void Ours(benchmark::State& state, const TestSong& m, int effects) {
    machine::AudioConfigure(false, "");
    SoundConfig = SoundConfigRecord{}; // Sound Blaster: mono, 22222 Hz, 8-bit
    SetVolumes(255, 255, 255);
    ReleaseSamples();
    const char* names[] = {"FIRE.RAW", "EXPLODE.RAW", "PHASER.RAW", "WARP.RAW"};
    for (int k = 0; k < effects; ++k) LoadSample((Data + "/" + names[k]).c_str(), 0);
    if (!LoadModule(m.Path.c_str()) || !StartMusic()) {
        state.SkipWithError("cannot start the music");
        return;
    }
    std::uint64_t now = machine::AudioVirtualTime();
    for (auto _ : state) {
        if (EngineState == 3) {
            // A song without a restart position ends; the libraries play it again from the
            // start, and so do we, so that every second timed is one of music.
            state.PauseTiming();
            StartMusic();
            now = machine::AudioVirtualTime();
            state.ResumeTiming();
        }
        for (int k = 0; k < effects; ++k) PlaySample(static_cast<std::uint16_t>(2 * k), Rate, 0);
        now += 1000000000ull;
        machine::AudioAdvanceVirtualTime(now); // runs the timer 1024 times and plays the card
    }
    SoundShutdown();
}

void Xmp(benchmark::State& state, const TestSong& m, int interpolation) {
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, m.Bytes.data(), static_cast<long>(m.Bytes.size())) != 0 ||
        xmp_start_player(ctx, Rate, XMP_FORMAT_8BIT | XMP_FORMAT_MONO) != 0) {
        state.SkipWithError("libxmp refuses the module");
        xmp_free_context(ctx);
        return;
    }
    xmp_set_player(ctx, XMP_PLAYER_INTERP, interpolation);
    xmp_set_player(ctx, XMP_PLAYER_DSP, 0);
    std::vector<std::int8_t> buf(Rate);
    for (auto _ : state) {
        xmp_play_buffer(ctx, buf.data(), static_cast<int>(buf.size()), 0); // 0: loop for ever
        benchmark::DoNotOptimize(buf.data());
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

void Openmpt(benchmark::State& state, const TestSong& m, int filterTaps) {
    openmpt::module mod(m.Bytes);
    mod.set_repeat_count(-1);
    mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, filterTaps);
    mod.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, 0);
    std::vector<std::int16_t> buf(Rate);
    for (auto _ : state) benchmark::DoNotOptimize(mod.read(Rate, buf.size(), buf.data()));
}

} // namespace

int main(int argc, char** argv) {
    MakeModules();
    const auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
    };
    for (const TestSong& m : Modules()) {
        const std::string ours = "Ours/" + m.Name;
        reg(ours, [&m](benchmark::State& s) { Ours(s, m, 0); });
        reg("Xmp/nearest/" + m.Name, [&m](benchmark::State& s) { Xmp(s, m, XMP_INTERP_NEAREST); });
        reg("Xmp/linear/" + m.Name, [&m](benchmark::State& s) { Xmp(s, m, XMP_INTERP_LINEAR); });
        reg("Openmpt/nearest/" + m.Name, [&m](benchmark::State& s) { Openmpt(s, m, 1); });
        reg("Openmpt/linear/" + m.Name, [&m](benchmark::State& s) { Openmpt(s, m, 2); });
        // Times are compared the other way round, so that the figure is our speed.
        for (const char* lib : {"Xmp", "Openmpt"})
            for (const char* interp : {"nearest", "linear"})
                bench::Compare(std::string(lib) + "/" + interp + "/" + m.Name, ours,
                               m.Name + ": our speed / " +
                                   (std::string(lib) == "Xmp" ? "libxmp" : "libopenmpt") + " " + interp);
        bench::SetBudget(ours, 1.0, "one second of real time", 0.2);
    }
    const TestSong& music = Modules()[0];
    reg("OursWithFourEffects/music.dat", [&music](benchmark::State& s) { Ours(s, music, 4); });
    // A second of sound must cost a sliver of a second of CPU.
    bench::SetBudget("OursWithFourEffects/music.dat", 1.0, "one second of real time", 0.2);
    const int rc = bench::RunBenchmarks(argc, argv);
    for (const TestSong& m : Modules())
        if (m.Path.rfind(::testing::TempDir() + "bench_", 0) == 0) std::remove(m.Path.c_str());
    return rc;
}
