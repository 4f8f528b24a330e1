// Our MOD player against two independent ones (libopenmpt and libxmp): the song's length and
// the time each (position, row) is first reached must agree within one tick. Our tick comes
// from the 1024 Hz timer, so it may fall up to 1/1024 s late; tempos here are multiples of 5,
// which our rule (2 * tempo div 5 ticks a second) plays exactly.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "modbuilder.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"

namespace {

using Timeline = std::map<std::pair<int, int>, double>;

struct PlayerRun {
    Timeline Rows;
    double Length = -1;
};

PlayerRun Ours(const std::string& path) {
    PlayerRun r;
    EXPECT_TRUE(LoadModuleFile(path.c_str())) << ModuleError;
    ComputeOutputConstants(22222, false);
    BuildVolumeTables();
    ResetSong();
    EngineState = 2;
    long long zero = -1;
    bool wrapped = false;
    std::uint32_t fetches = Song.Fetches;
    for (long long i = 1; i < 1024LL * 60 * 10; ++i) {
        MusicTimer();
        if (Song.Fetches == fetches) continue;
        fetches = Song.Fetches;
        if (zero < 0) zero = i;
        const double t = static_cast<double>(i - zero) / 1024.0;
        // The song is over when the row after its last one is fetched.
        if (wrapped) {
            r.Length = t;
            break;
        }
        r.Rows.emplace(std::make_pair(Song.FetchedPosition, Song.FetchedRow), t);
        wrapped = Song.Wraps > 0;
    }
    EngineState = 0;
    FreeModule();
    return r;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

PlayerRun Openmpt(const std::string& path) {
    PlayerRun r;
    openmpt::module mod(ReadAll(path));
    mod.set_repeat_count(0);
    r.Length = mod.get_duration_seconds();
    const int rate = 48000;
    std::vector<float> buf(16);
    long long frames = 0;
    std::pair<int, int> last{-1, -1};
    for (;;) {
        const std::pair<int, int> now{mod.get_current_order(), mod.get_current_row()};
        if (now != last) {
            r.Rows.emplace(now, static_cast<double>(frames) / rate);
            last = now;
        }
        const std::size_t n = mod.read(rate, buf.size(), buf.data());
        if (n == 0) break;
        frames += static_cast<long long>(n);
    }
    return r;
}

PlayerRun Xmp(const std::string& path) {
    PlayerRun r;
    xmp_context ctx = xmp_create_context();
    auto bytes = ReadAll(path);
    // libxmp takes a module with a restart position for a Noisetracker one, whose F command
    // knows no tempo; the usual 7Fh there makes it play ours as the ProTracker modules they are.
    // Where the song restarts does not change how long it lasts.
    if (bytes.size() > 951) bytes[951] = 0x7F;
    if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
        xmp_free_context(ctx);
        ADD_FAILURE() << "libxmp cannot load " << path;
        return r;
    }
    xmp_start_player(ctx, 44100, 0);
    xmp_frame_info fi;
    std::pair<int, int> last{-1, -1};
    double end = 0;
    while (xmp_play_frame(ctx) == 0) {
        xmp_get_frame_info(ctx, &fi);
        const double at = fi.time / 1000.0; // the frame's start, in ms
        if (fi.loop_count > 0) {
            r.Length = end; // its clock starts again at the loop
            break;
        }
        end = at + fi.frame_time / 1e6;
        const std::pair<int, int> now{fi.pos, fi.row};
        if (now != last) {
            r.Rows.emplace(now, at);
            last = now;
        }
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return r;
}

void Compare(const PlayerRun& ours, const PlayerRun& theirs, const char* who, double tick) {
    EXPECT_NEAR(ours.Length, theirs.Length, tick) << who << ": song length";
    int compared = 0;
    for (const auto& [key, t] : ours.Rows) {
        auto it = theirs.Rows.find(key);
        if (it == theirs.Rows.end()) {
            ADD_FAILURE() << who << " never reached position " << key.first << " row " << key.second;
            continue;
        }
        ++compared;
        EXPECT_NEAR(t, it->second, tick) << who << ": position " << key.first << " row " << key.second;
    }
    EXPECT_EQ(compared, static_cast<int>(theirs.Rows.size())) << who << " reached rows we did not";
}

void Check(const std::string& path, double tick = 1.0 / 50 + 1.0 / 1024) {
    const PlayerRun ours = Ours(path);
    ASSERT_GT(ours.Length, 0);
    Compare(ours, Openmpt(path), "libopenmpt", tick);
    Compare(ours, Xmp(path), "libxmp", tick);
}

TEST(OracleTest, GameMusicLastsTwoMinutesAndAgrees) {
    const std::string path = std::string(DRELL_DATA_DIR) + "/music.dat";
    const PlayerRun ours = Ours(path);
    EXPECT_GE(ours.Length, 120.0);
    Check(path);
}

TEST(OracleTest, SpeedAndTempoChanges) {
    TestModule m;
    m.SongLength = 2;
    m.Order = {0, 1};
    m.At(0, 0, 0) = TestCell{0, 0, 0xF, 3};
    m.At(0, 8, 1) = TestCell{0, 0, 0xF, 0x82}; // 130: 52 ticks a second
    m.At(0, 20, 2) = TestCell{0, 0, 0xF, 8};
    m.At(0, 30, 3) = TestCell{0, 0, 0xF, 0xC8}; // 200
    m.At(1, 0, 0) = TestCell{0, 0, 0xF, 0x78};  // 120
    m.At(1, 10, 0) = TestCell{0, 0, 0xF, 2};
    m.At(1, 40, 0) = TestCell{0, 0, 0xF, 0x7D};
    m.At(1, 41, 0) = TestCell{0, 0, 0xF, 6};
    Check(WriteTemp("speed.mod", m.Bytes()));
}

TEST(OracleTest, BreaksJumpsLoopsAndDelays) {
    TestModule m;
    m.SongLength = 4;
    m.Order = {0, 1, 2, 3};
    m.At(0, 16, 0) = TestCell{0, 0, 0xD, 0x10}; // to row 10 of position 1
    m.At(1, 20, 0) = TestCell{0, 0, 0xB, 0x03}; // to position 3
    m.At(3, 4, 0) = TestCell{0, 0, 0xE, 0x60};
    m.At(3, 7, 1) = TestCell{0, 0, 0xE, 0x62}; // rows 4..7 three times
    m.At(3, 9, 2) = TestCell{0, 0, 0xE, 0xE3}; // row 9 four times as long
    m.At(3, 30, 0) = TestCell{0, 0, 0xD, 0x00};
    Check(WriteTemp("jumps.mod", m.Bytes()));
}

TEST(OracleTest, EveryEffectPlays) {
    const TestModule m = EveryEffectModule();
    Check(WriteTemp("effects.mod", m.Bytes()));
}

} // namespace
