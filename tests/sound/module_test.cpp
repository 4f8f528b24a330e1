// The MOD player: loading, note numbers, track sharing, refusals, and each effect on rows
// and ticks of small hand-made modules.
#include <gtest/gtest.h>

#include "modbuilder.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"

namespace {

constexpr int C2 = 428, A2 = 254, C3 = 214, E2 = 339, G2 = 285;

class PlayerTest : public ::testing::Test {
  protected:
    TestModule Mod;
    void SetUp() override {
        Mod.Instruments[0].LengthWords = 512;
        Mod.Instruments[0].Volume = 40;
        Mod.Pattern(0);
    }
    void TearDown() override {
        FreeModule();
        EngineState = 0;
    }
    void Load() {
        ASSERT_TRUE(LoadModuleFile(WriteTemp("t.mod", Mod.Bytes()).c_str())) << ModuleError;
        ComputeOutputConstants(22222, false);
        ResetSong();
        EngineState = 2;
    }
    // Runs ticks until the row `row` of `position` has been fetched (at most `limit` ticks).
    int TicksUntilFetched(int position, int row, int limit = 5000) {
        for (int t = 1; t <= limit; ++t) {
            const auto before = Song.Fetches;
            SongTick();
            if (Song.Fetches != before && Song.FetchedPosition == position && Song.FetchedRow == row)
                return t;
        }
        return -1;
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) SongTick();
    }
    ChannelState& Ch(int c = 1) { return Channels[c]; }
};

TEST(ModuleLoadTest, RepeatedPatternsShareTracksAndNotesBecomeNumbers) {
    TestModule m;
    m.SongLength = 60;
    m.Order.clear();
    for (int p = 0; p < 60; ++p) {
        m.Order.push_back(p);
        for (int c = 0; c < 4; ++c) m.At(p, c * 3, c) = TestCell{C2 + c, 1, 0, 0};
    }
    ASSERT_TRUE(LoadModuleFile(WriteTemp("rep.mod", m.Bytes()).c_str()));
    EXPECT_EQ(Module.TrackCount(), 4);
    EXPECT_EQ(Module.ChannelCount, 4);
    for (int p = 0; p < 60; ++p)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(Module.PositionTracks[p][c], c - 1);
    // 428 is note 12; 429..431 take the first note not above them, again note 12.
    const int want[4] = {2 * 12 + 1, 2 * 12 + 1, 2 * 12 + 1, 2 * 12 + 1};
    for (int c = 0; c < 4; ++c) {
        const NoteCell cell = Module.TrackStore[static_cast<std::size_t>(c) * 64 + c * 3];
        EXPECT_EQ(cell & 0xFFF, static_cast<unsigned>(want[c])) << c;
        EXPECT_EQ((cell >> 16) & 0xFF, 1u);
    }
    FreeModule();
}

TEST(ModuleLoadTest, NoteNumbersAndRawPeriods) {
    struct Case {
        int Period, Effect;
        unsigned Want;
    } cases[] = {
        {856, 0, 1},          {1712, 0, 1},  {113, 0, 71},  {56, 0, 95}, {20, 0, 95},
        {500, 0, 2 * 10 + 1}, {500, 3, 500}, {500, 5, 500}, {0, 0, 0},
    };
    TestModule m;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        m.At(0, i, 0) = TestCell{cases[i].Period, 0, cases[i].Effect, 0};
    ASSERT_TRUE(LoadModuleFile(WriteTemp("notes.mod", m.Bytes()).c_str()));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(Module.TrackStore[i] & 0xFFF, cases[i].Want) << cases[i].Period;
    FreeModule();
}

TEST(ModuleLoadTest, SignaturesRefusalsAndClamps) {
    struct Case {
        const char* Sig;
        bool Ok;
        int Channels;
    } cases[] = {{"M.K.", true, 4}, {"FLT4", true, 4},  {"8CHN", true, 8},
                 {"FLT8", true, 8}, {"M!K!", false, 0}, {"6CHN", false, 0}};
    for (const auto& c : cases) {
        TestModule m;
        m.Signature = c.Sig;
        m.Channels = c.Channels ? c.Channels : 4;
        EXPECT_EQ(LoadModuleFile(WriteTemp("sig.mod", m.Bytes()).c_str()), c.Ok) << c.Sig;
        if (c.Ok)
            EXPECT_EQ(Module.ChannelCount, c.Channels);
        else
            EXPECT_FALSE(Module.Loaded);
    }
    // A file that ends inside its patterns: an error, and nothing kept.
    TestModule m;
    std::vector<std::uint8_t> bytes = m.Bytes(false);
    bytes.resize(bytes.size() - 10);
    EXPECT_FALSE(LoadModuleFile(WriteTemp("short.mod", bytes).c_str()));
    EXPECT_FALSE(Module.Loaded);
    EXPECT_TRUE(Module.TrackStore.empty());
    EXPECT_TRUE(Module.SampleBlock.empty());
    // Sample bytes missing at the end are silence, not an error.
    m.Instruments[0].LengthWords = 100;
    bytes = m.Bytes(false);
    EXPECT_TRUE(LoadModuleFile(WriteTemp("nosamples.mod", bytes).c_str()));
    // 256 distinct tracks do not fit in a byte: refused. 255 are fine.
    for (int distinct : {255, 256}) {
        TestModule big;
        const int patterns = (distinct + 3) / 4;
        big.SongLength = patterns;
        big.Order.clear();
        for (int p = 0; p < patterns; ++p) {
            big.Order.push_back(p);
            for (int c = 0; c < 4; ++c) {
                const int k = (p * 4 + c) % distinct; // spare channels repeat the first track
                big.At(p, 0, c) = TestCell{0, 0, 0xC, 0};
                big.At(p, 1 + k / 64, c) = TestCell{0, 0, 0xF, 32 + k % 64};
            }
        }
        EXPECT_EQ(LoadModuleFile(WriteTemp("many.mod", big.Bytes()).c_str()), distinct == 255) << distinct;
        if (distinct == 255) {
            EXPECT_EQ(Module.TrackCount(), 255);
        }
    }
    // Volumes above 64 and finetunes above 15 are held in range; loops stay inside the sample.
    TestModule v;
    v.Instruments[0] = TestInstrument{100, 0x1F, 200, 90, 50, {}};
    v.Instruments[1] = TestInstrument{100, 3, 64, 10, 3, {}};
    v.Instruments[2] = TestInstrument{100, 0, 64, 120, 20, {}};
    ASSERT_TRUE(LoadModuleFile(WriteTemp("clamp.mod", v.Bytes()).c_str()));
    EXPECT_EQ(Module.Instruments[1].Volume, 64);
    EXPECT_EQ(Module.Instruments[1].Finetune, 15);
    EXPECT_EQ(Module.Instruments[1].LoopStart, 180u);
    EXPECT_EQ(Module.Instruments[1].LoopLength, 20u);
    EXPECT_FALSE(Module.Instruments[2].HasLoop()); // 6 bytes
    EXPECT_FALSE(Module.Instruments[3].HasLoop()); // starts past the end
    EXPECT_EQ(Module.Instruments[2].Start, 200u / 16 * 16 + 16);
    FreeModule();
}

TEST_F(PlayerTest, SpeedTempoAndTheTickRule) {
    Mod.At(0, 0, 0) = TestCell{0, 0, 0xF, 3};
    Mod.At(0, 1, 0) = TestCell{0, 0, 0xF, 0x20};
    Mod.At(0, 2, 0) = TestCell{0, 0, 0xF, 0x00};
    Mod.At(0, 3, 0) = TestCell{0, 0, 0xF, 0xCA};
    Load();
    EXPECT_EQ(TickStep, 50u << 22);
    EXPECT_EQ(TicksUntilFetched(0, 0), 6); // the first row comes at the sixth tick
    EXPECT_EQ(Song.Speed, 3);
    EXPECT_EQ(TicksUntilFetched(0, 1), 3);
    EXPECT_EQ(Song.Tempo, 32);
    EXPECT_EQ(TickStep, 30u << 22); // 32 plays like 76
    EXPECT_EQ(TicksUntilFetched(0, 2), 3);
    EXPECT_EQ(Song.Tempo, 32); // F00 changes nothing
    EXPECT_EQ(Song.Speed, 3);
    EXPECT_EQ(TicksUntilFetched(0, 3), 3);
    EXPECT_EQ(TickStep, 80u << 22); // 202 and above: 80 ticks a second
}

TEST_F(PlayerTest, JumpsBreaksAndTheSongEnd) {
    Mod.SongLength = 3;
    Mod.Order = {0, 1, 2};
    Mod.Pattern(2);
    Mod.At(0, 0, 0) = TestCell{0, 0, 0xD, 0x64};  // D64: row 0 of the next position
    Mod.At(1, 0, 0) = TestCell{0, 0, 0xD, 0x12};  // D12: row 12
    Mod.At(2, 12, 0) = TestCell{0, 0, 0xB, 0x00}; // B00 on the last position: back to 0
    Mod.Restart = 1;
    Load();
    EXPECT_EQ(TicksUntilFetched(0, 0), 6);
    EXPECT_EQ(TicksUntilFetched(1, 0), 6);
    EXPECT_EQ(TicksUntilFetched(2, 12), 6);
    EXPECT_EQ(TicksUntilFetched(0, 0), 6);
    // A song that plays past its last position goes to the restart position, with speed and
    // tempo as at the start.
    Mod.At(2, 12, 0) = TestCell{};
    Mod.At(1, 5, 0) = TestCell{0, 0, 0xF, 2};
    Load();
    ASSERT_GT(TicksUntilFetched(2, 63), 0);
    EXPECT_EQ(TicksUntilFetched(1, 0), 6);
    EXPECT_EQ(EngineState, 2);
    // A restart at or past the end ends the music.
    Mod.Restart = 3;
    Load();
    ASSERT_GT(TicksUntilFetched(2, 63), 0);
    Ticks(6);
    EXPECT_EQ(EngineState, 3);
    EXPECT_EQ(Song.Position, 0);
    const auto fetched = Song.Fetches;
    Ticks(20);
    EXPECT_EQ(Song.Fetches, fetched);
}

TEST_F(PlayerTest, PatternLoopAndPatternDelay) {
    Mod.At(0, 1, 0) = TestCell{0, 0, 0xE, 0x60};
    Mod.At(0, 2, 0) = TestCell{0, 0, 0xE, 0x62}; // rows 1..2 three times
    Mod.At(0, 3, 0) = TestCell{0, 0, 0xE, 0xE2}; // row 3 lasts three rows
    Load();
    std::vector<int> rows;
    for (int t = 0; t < 6 * 12; ++t) {
        const auto before = Song.Fetches;
        SongTick();
        if (Song.Fetches != before) rows.push_back(Song.FetchedRow);
    }
    rows.resize(10);
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3, 4, 5}));
    // The delayed row held three row times: row 4 came 18 ticks after row 3.
    Load();
    ASSERT_GT(TicksUntilFetched(0, 3), 0);
    EXPECT_EQ(TicksUntilFetched(0, 4), 18);
}

TEST_F(PlayerTest, NotesInstrumentsAndVolumes) {
    Mod.Instruments[1] = TestInstrument{64, 0, 30, 16, 16, {}};
    Mod.At(0, 0, 0) = TestCell{C2, 1, 0xC, 0x50}; // Cxx above 64 is 64
    Mod.At(0, 1, 0) = TestCell{0, 0, 0xA, 0x02};  // slide down 2 a tick
    Mod.At(0, 2, 0) = TestCell{0, 2, 0xA, 0x30};  // a new instrument without a note: volume and loop only
    Mod.At(0, 3, 0) = TestCell{0, 0, 0xE, 0xB5};
    Mod.At(0, 4, 0) = TestCell{0, 0, 0xE, 0xC2}; // cut at tick 2
    Load();
    ASSERT_GT(TicksUntilFetched(0, 0), 0);
    EXPECT_EQ(Ch().Period, C2);
    EXPECT_EQ(Ch().CurrentVolume, 64);
    EXPECT_TRUE(Ch().Sounding);
    EXPECT_EQ(Ch().Step, StepFromPeriod(C2));
    EXPECT_EQ(Ch().Step, (916362240u / 22222) / 428);
    ASSERT_GT(TicksUntilFetched(0, 1), 0);
    Ticks(5);
    EXPECT_EQ(Ch().CurrentVolume, 54);
    ASSERT_GT(TicksUntilFetched(0, 2), 0);
    EXPECT_EQ(Ch().CurrentVolume, 30);
    EXPECT_TRUE(Ch().HasLoop);
    EXPECT_EQ(Ch().End, Ch().LoopEnd);
    Ticks(5);
    EXPECT_EQ(Ch().CurrentVolume, 45);
    ASSERT_GT(TicksUntilFetched(0, 3), 0);
    EXPECT_EQ(Ch().CurrentVolume, 40);
    ASSERT_GT(TicksUntilFetched(0, 4), 0);
    Ticks(1);
    EXPECT_EQ(Ch().CurrentVolume, 40);
    Ticks(1);
    EXPECT_EQ(Ch().CurrentVolume, 0);
}

TEST_F(PlayerTest, SlidesArpeggioAndTonePortamento) {
    Mod.At(0, 0, 0) = TestCell{C2, 1, 0x1, 0x70};
    Mod.At(0, 1, 0) = TestCell{C2, 1, 0x2, 0x90};
    Mod.At(0, 2, 0) = TestCell{C2, 1, 0x0, 0x47};
    Mod.At(0, 3, 0) = TestCell{C2, 1, 0xE, 0x13};
    Mod.At(0, 4, 0) = TestCell{A2, 1, 0x3, 0x40}; // towards A-2 from C-2-3
    Mod.At(0, 5, 0) = TestCell{0, 0, 0x3, 0x00};
    Load();
    ASSERT_GT(TicksUntilFetched(0, 0), 0);
    Ticks(1);
    EXPECT_EQ(Ch().Period, C2 - 0x70);
    Ticks(4);
    EXPECT_EQ(Ch().Period, 113); // not above the highest note
    ASSERT_GT(TicksUntilFetched(0, 1), 0);
    Ticks(3);
    EXPECT_EQ(Ch().Period, 856);
    ASSERT_GT(TicksUntilFetched(0, 2), 0);
    const std::uint16_t steps[3] = {StepFromPeriod(C2), StepFromPeriod(E2), StepFromPeriod(G2)};
    for (int t = 1; t <= 5; ++t) {
        Ticks(1);
        EXPECT_EQ(Ch().Step, steps[t % 3]) << t;
        EXPECT_EQ(Ch().Period, C2);
    }
    ASSERT_GT(TicksUntilFetched(0, 3), 0);
    EXPECT_EQ(Ch().Period, C2 - 3); // fine slide: once, on the row
    Ticks(5);
    EXPECT_EQ(Ch().Period, C2 - 3);
    ASSERT_GT(TicksUntilFetched(0, 4), 0);
    EXPECT_EQ(Ch().Period, C2 - 3); // tone portamento: no new note
    EXPECT_EQ(Ch().PortaTarget, A2);
    EXPECT_EQ(Ch().PortaDirection, 1);
    Ticks(1);
    EXPECT_EQ(Ch().Period, C2 - 3 - 0x40);
    Ticks(4);
    EXPECT_EQ(Ch().Period, A2); // stops on it
    EXPECT_EQ(Ch().PortaTarget, 0);
}

TEST_F(PlayerTest, VibratoTremoloOffsetRetriggerAndDelay) {
    Mod.At(0, 0, 0) = TestCell{C2, 1, 0x4, 0x48};
    Mod.At(0, 1, 0) = TestCell{C2, 1, 0x7, 0x44};
    Mod.At(0, 2, 0) = TestCell{C2, 1, 0x9, 0x02}; // offset 512 of 1024 bytes
    Mod.At(0, 3, 0) = TestCell{C2, 1, 0x9, 0x08}; // offset 2048: beyond the end
    Mod.At(0, 4, 0) = TestCell{C2, 1, 0xE, 0x92};
    Mod.At(0, 5, 0) = TestCell{C3, 1, 0xE, 0xD3};
    Load();
    ASSERT_GT(TicksUntilFetched(0, 0), 0);
    EXPECT_EQ(Ch().Step, StepFromPeriod(C2));
    Ticks(1); // position 0: + sine[0] * 8 / 128 = 0
    EXPECT_EQ(Ch().Step, StepFromPeriod(C2));
    EXPECT_EQ(Ch().VibratoPosition, 16);
    Ticks(1); // position 16: index 4, sine 97, delta 6
    EXPECT_EQ(Ch().Step, StepFromPeriod(C2 + 97 * 8 / 128));
    ASSERT_GT(TicksUntilFetched(0, 1), 0);
    Ticks(2); // tremolo position 16: base - 97 * 4 / 64
    EXPECT_EQ(Ch().CurrentVolume, 40 - 97 * 4 / 64);
    ASSERT_GT(TicksUntilFetched(0, 2), 0);
    EXPECT_EQ(Ch().Position, Module.Instruments[1].Start + 512);
    ASSERT_GT(TicksUntilFetched(0, 3), 0);
    EXPECT_FALSE(Ch().Sounding);
    ASSERT_GT(TicksUntilFetched(0, 4), 0);
    Ch().Position += 100;
    Ticks(1);
    EXPECT_EQ(Ch().Position, Module.Instruments[1].Start + 100);
    Ticks(1); // tick 2: restarted
    EXPECT_EQ(Ch().Position, Module.Instruments[1].Start);
    ASSERT_GT(TicksUntilFetched(0, 5), 0);
    EXPECT_EQ(Ch().Period, C3);
    EXPECT_TRUE(Ch().NoteDelayed);
    Ticks(2);
    EXPECT_TRUE(Ch().NoteDelayed);
    Ticks(1);
    EXPECT_FALSE(Ch().NoteDelayed);
    EXPECT_TRUE(Ch().Sounding);
    EXPECT_EQ(Ch().Step, StepFromPeriod(C3));
}

} // namespace
