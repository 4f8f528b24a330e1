// The sound service: configuration keys, BLASTER values, sample conversion and voices.
#include <gtest/gtest.h>

#include "modbuilder.h"
#include "sound/mixer.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

// Pairs the text of a whole file with the complete record expected after reading it, so a key that
// also disturbs some other field fails its case.
struct ConfigCase {
    std::string Line;
    SoundConfigRecord Want;
};

// Starts from a default record and lets the callback change it, so each case names just the field
// its line should set. The callback is a plain function pointer, so the lambdas passed here cannot
// capture anything.
SoundConfigRecord With(void (*f)(SoundConfigRecord&)) {
    SoundConfigRecord r;
    f(r);
    return r;
}

TEST(SoundConfigTest, KeysAndValues) {
    // Several values do not come out as written. 99999 keeps its low sixteen bits, 99999 - 65536 =
    // 34463. Port digits are read as hex, but 2A0 gives 0x210 and 200 gives 0x280. The IRQ depends
    // on the column: "=  5" gives 5, while "= 5 " gives 10, so the spaces in these strings matter.
    const ConfigCase cases[] = {
        {"SOUNDCARD BASE PORT = 220      (= 210, 220)\n",
         With([](SoundConfigRecord& r) { r.BasePort = 0x220; })},
        {"SOUNDCARD BASE PORT = 2A0\n", With([](SoundConfigRecord& r) { r.BasePort = 0x210; })},
        {"SOUNDCARD BASE PORT = 200\n", With([](SoundConfigRecord& r) { r.BasePort = 0x280; })},
        {"SOUNDCARD BASE PORT = 280\n", With([](SoundConfigRecord& r) { r.BasePort = 0x280; })},
        {"SOUNDCARD IRQ NUMBER =  5      (= 02, 03)\n", With([](SoundConfigRecord& r) { r.Irq = 5; })},
        {"SOUNDCARD IRQ NUMBER = 5 \n", With([](SoundConfigRecord& r) { r.Irq = 10; })},
        {"SOUNDCARD IRQ NUMBER = 10\n", With([](SoundConfigRecord& r) { r.Irq = 10; })},
        {"SOUNDCARD DMA NUMBER = 3\n", With([](SoundConfigRecord& r) { r.Dma = 3; })},
        {"SOUNDCARD DMA NUMBER = 5\n", With([](SoundConfigRecord& r) { r.Dma = 1; })},
        {"DEFAULT SAMPLINGRATE = 11025\n", With([](SoundConfigRecord& r) { r.OutputRate = 11025; })},
        {"DEFAULT SAMPLINGRATE = 99999\n", With([](SoundConfigRecord& r) { r.OutputRate = 34463; })},
        {"DEFAULT MUSIC SYSTEM = 2       (= 0 OFF)\n", With([](SoundConfigRecord& r) { r.CardKind = 2; })},
        {"DEFAULT MUSIC MODE = 13\n", With([](SoundConfigRecord& r) { r.CdMusic = true; })},
        {"SYSTEM COMPATIBILITY = 1\n", With([](SoundConfigRecord& r) { r.IntervalTimer = true; })},
        // A key anywhere in the line; a false start does not hide it.
        {"xx SOUNDCARD DMA NUMBER = 0\n", With([](SoundConfigRecord& r) { r.Dma = 0; })},
        {"SOUNDCARD DMA NUMBXSOUNDCARD DMA NUMBER = 2\n", With([](SoundConfigRecord& r) { r.Dma = 2; })},
        // The search never steps back: the byte that broke a partial match is not retried.
        {"SOUNDCARD SOUNDCARD DMA NUMBER = 2\n", SoundConfigRecord{}},
        // No line feed: the last line is not looked at.
        {"SOUNDCARD DMA NUMBER = 3", SoundConfigRecord{}},
        {"SOUNDCARD DMA NUMBER 3\n", SoundConfigRecord{}},
    };
    for (const auto& c : cases) {
        // The reader fills this global record. Without a fresh one, a value left by the previous
        // case could pass for the result of this one, above all in the cases that expect plain
        // defaults.
        SoundConfig = SoundConfigRecord{};
        const std::string path =
            WriteTemp("ss3.cfg", std::vector<std::uint8_t>(c.Line.begin(), c.Line.end()));
        // The return value says that the file could be read, not that a key was found: the last
        // three cases set nothing and still return true.
        ASSERT_TRUE(ReadSoundConfig(path)) << c.Line;
        EXPECT_EQ(SoundConfig.BasePort, c.Want.BasePort) << c.Line;
        EXPECT_EQ(SoundConfig.Irq, c.Want.Irq) << c.Line;
        EXPECT_EQ(SoundConfig.Dma, c.Want.Dma) << c.Line;
        EXPECT_EQ(SoundConfig.OutputRate, c.Want.OutputRate) << c.Line;
        EXPECT_EQ(SoundConfig.CardKind, c.Want.CardKind) << c.Line;
        EXPECT_EQ(SoundConfig.CdMusic, c.Want.CdMusic) << c.Line;
        EXPECT_EQ(SoundConfig.IntervalTimer, c.Want.IntervalTimer) << c.Line;
    }
    EXPECT_FALSE(ReadSoundConfig(std::string(::testing::TempDir()) + "no-such-file.cfg"));
}

// Uses CR LF line ends, banner lines and the notes behind each value, which must not be taken for
// part of it.
TEST(SoundConfigTest, MusicModeSetsSoundModeAndFileWrittenByTheGameReads) {
    const std::string text =
        "*******************************\r\n*     SOUND SYSTEM SOURCE     *\r\n"
        "DEFAULT MUSIC SYSTEM = 1       (= 0 OFF, = 1 SB, = 2 SBPRO)\r\n"
        "DEFAULT MUSIC MODE = 02        (= X0 MUSIC&FX, = X1 MUSIC, = X2 FX, = X3 OFF)\r\n"
        "SOUNDCARD BASE PORT = 240      (= 210, 220, 230, 240, 250, 260, 270, 280)\r\n"
        "SOUNDCARD DMA NUMBER = 1       (= 0,1,3,5,6,7, SB/SBPro: 0 .. 3)\r\n"
        "SOUNDCARD IRQ NUMBER =  5      (= 02, 03, 05, 07, 10, GUS: 11)\r\n";
    SoundConfig = SoundConfigRecord{};
    SoundMode = 0;
    ASSERT_TRUE(ReadSoundConfig(WriteTemp("ss3b.cfg", std::vector<std::uint8_t>(text.begin(), text.end()))));
    EXPECT_EQ(SoundConfig.CardKind, 1);
    // The mode goes to the global SoundMode and not into the record, which is why it is cleared
    // separately before the read.
    EXPECT_EQ(SoundMode, 2);
    EXPECT_EQ(SoundConfig.BasePort, 0x240);
    EXPECT_EQ(SoundConfig.Irq, 5);
    EXPECT_EQ(SoundConfig.Dma, 1);
    // The text has no sampling rate line, so the rate keeps its default.
    EXPECT_EQ(SoundConfig.OutputRate, 22222);
    SoundMode = 0;
}

TEST(BlasterTest, Values) {
    struct Case {
        const char* Text;
        bool Ok;
        int Port, Irq, Dma, High;
    } cases[] = {
        {"A220 I5 D1", true, 220, 5, 1, 255},     {"A220 I5", false, 220, 5, 255, 255},
        {"a220 i7 d1 h5 t6", true, 220, 7, 1, 5}, {"A220 I7 D1 H5 T6", true, 220, 7, 1, 5},
        {"", false, 255, 255, 255, 255},          {"AXYZ I5 D1", false, 255, 5, 1, 255},
        {"A99999 I5 D1", false, 255, 5, 1, 255},  {"T6 D3 I10 A240", true, 240, 10, 3, 255},
    };
    for (const auto& c : cases) {
        // Left without values on purpose: the call has to set all four even when it fails, with
        // 255 for whatever is missing or unreadable.
        std::uint16_t port;
        std::uint8_t irq, dma, high;
        EXPECT_EQ(ReadBlasterText(c.Text, port, irq, dma, high), c.Ok) << c.Text;
        EXPECT_EQ(port, c.Port) << c.Text;
        EXPECT_EQ(irq, c.Irq) << c.Text;
        EXPECT_EQ(dma, c.Dma) << c.Text;
        EXPECT_EQ(high, c.High) << c.Text;
    }
}

// The samples, voice toggles, levels and mode are globals, so each test starts from an empty
// store, effects switched on and full volume. At level 255 loading scales by 256/256, which leaves
// just the halving to be seen.
class SampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ReleaseSamples();
        ResetVoiceToggles();
        SoundConfig = SoundConfigRecord{};
        SoundMode = 0;
        SetVolumes(255, 255, 255);
    }
    void TearDown() override { ReleaseSamples(); }
    static std::string File(const std::string& name, std::vector<std::uint8_t> bytes) {
        return WriteTemp(name, bytes);
    }
};

// Halving rounds down, so 0xFF, which is -1, stays -1 and does not become 0.
TEST_F(SampleTest, ConversionHalvesAndScales) {
    const std::vector<std::uint8_t> raw = {0x7F, 0x80, 0x01, 0xFF, 0x40, 0xC0, 0x00};
    bool error = true;
    const std::uint16_t h = LoadSample(File("a.raw", raw).c_str(), 0, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(h, 0);
    ASSERT_EQ(SampleTable.size(), 1u);
    EXPECT_EQ(SampleTable[0].Length, 6u); // odd length: the last byte is dropped
    const std::int8_t want[] = {63, -64, 0, -1, 32, -32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SampleStore[i], want[i]) << i;

    // Unsigned data, then a lower effects level: later loads only.
    SetVolumes(255, 255, 127);
    EXPECT_EQ(EffectsLevel, 127);
    // Flag 0x80 marks unsigned data: 0xFF becomes 127 and halves to 63, 0x00 becomes -128 and
    // halves to -64. Level 127 then scales by 128/256, giving 31 and -32.
    const std::uint16_t h2 = LoadSample(File("b.raw", {0xFF, 0x00}).c_str(), 0x80);
    EXPECT_EQ(h2, 2);
    // Samples start on 16-byte boundaries, so the six bytes of the first one push the second to
    // 16. Handles go up by two: handle 2 is table entry 1.
    EXPECT_EQ(SampleTable[1].Start, 16u);
    EXPECT_EQ(SampleStore[16], (63 * 128) >> 8);
    EXPECT_EQ(SampleStore[17], (-64 * 128) >> 8);
    // The level is worked into the bytes at load time, so the first sample keeps its full value.
    EXPECT_EQ(SampleStore[0], 63);
}

TEST_F(SampleTest, LengthIsLowSixteenBitsMadeEven) {
    // 65537 has 1 in its low sixteen bits, and making that even leaves 0. The empty sample still
    // takes an entry and a handle, so the next load returns 2.
    EXPECT_EQ(LoadSample(File("big.raw", std::vector<std::uint8_t>(65537, 1)).c_str(), 0), 0);
    EXPECT_EQ(SampleTable[0].Length, 0u);
    EXPECT_EQ(LoadSample(File("max.raw", std::vector<std::uint8_t>(65535, 1)).c_str(), 0), 2);
    EXPECT_EQ(SampleTable[1].Length, 65534u);
    bool error = false;
    EXPECT_EQ(LoadSample("no-such.raw", 0, &error), NoSample);
    EXPECT_TRUE(error);
    // The failed load added no entry.
    EXPECT_EQ(SampleTable.size(), 2u);
}

TEST_F(SampleTest, StoreRefusesWhatItCannotHold) {
    const std::string small = File("s.raw", {1, 2});
    // The table holds 64 samples, with handles 0 to 126; the next load is refused however small it
    // is.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(LoadSample(small.c_str(), 0), 2 * i);
    bool error = false;
    EXPECT_EQ(LoadSample(small.c_str(), 0, &error), NoSample);
    EXPECT_TRUE(error);
    ReleaseSamples();
    // Ten samples of 65534 bytes fit in 656 KB; the eleventh does not.
    const std::string big = File("l.raw", std::vector<std::uint8_t>(65534, 3));
    // Rounded up to 16 bytes each takes 65536, so ten use 655360 of 671744 bytes. The 16384 left
    // are too few for another big one but enough for the small one.
    for (int i = 0; i < 10; ++i) ASSERT_NE(LoadSample(big.c_str(), 0), NoSample) << i;
    EXPECT_EQ(LoadSample(big.c_str(), 0, &error), NoSample);
    EXPECT_TRUE(error);
    EXPECT_NE(LoadSample(small.c_str(), 0), NoSample); // a small one still fits
    // After a release, handles count from 0 again.
    ReleaseSamples();
    EXPECT_EQ(LoadSample(small.c_str(), 0), 0);
}

// Starts sample 0 `count` times and returns the voice taken each time, or -1 if none was. Nothing
// is mixed in between, so started voices stay busy and later starts have to replace one.
std::vector<int> StartMany(int count, std::uint8_t flags) {
    std::vector<int> chosen;
    for (int i = 0; i < count; ++i) {
        std::array<bool, 4> before{};
        for (int v = 0; v < 4; ++v) before[v] = EffectVoices[v].Active;
        std::array<std::uint32_t, 4> left{};
        for (int v = 0; v < 4; ++v) {
            left[v] = static_cast<std::uint32_t>(EffectVoices[v].BytesLeft);
            EffectVoices[v].BytesLeft = 1000 + v; // marks which voice the start replaces
        }
        PlaySample(0, 22222, flags);
        int got = -1;
        // A start overwrites BytesLeft with the sample's length, so the voice that lost its mark
        // is the one chosen. The sample must therefore not be 1000 to 1003 bytes long.
        for (int v = 0; v < 4; ++v)
            if (EffectVoices[v].BytesLeft != 1000 + v) got = v;
        chosen.push_back(got);
        (void)before;
        (void)left;
    }
    return chosen;
}

TEST_F(SampleTest, VoiceChoiceAndToggles) {
    ASSERT_EQ(LoadSample(File("v.raw", std::vector<std::uint8_t>(100, 5)).c_str(), 0), 0);
    SoundConfig.CardKind = 1; // mono: 0, 1, then 1 and 0 in turn
    EXPECT_EQ(StartMany(6, 0), (std::vector<int>{0, 1, 1, 0, 1, 0}));
    for (auto& v : EffectVoices) v.Active = false;
    // Freeing the voices does not settle whose turn it is once all are busy; that is remembered
    // separately and has to be reset too.
    ResetVoiceToggles();
    SoundConfig.CardKind = 2; // stereo: the first free of 0..3, then 1 and 0 in turn
    EXPECT_EQ(StartMany(7, 0), (std::vector<int>{0, 1, 2, 3, 1, 0, 1}));
    for (auto& v : EffectVoices) v.Active = false;
    ResetVoiceToggles();
    // For PlaySample, flag 0x80 prefers the other pair: 2 and 3 are tried before 0 and 1, and once
    // all are busy 3 and 2 take turns.
    EXPECT_EQ(StartMany(7, 0x80), (std::vector<int>{2, 3, 0, 1, 3, 2, 3}));
    // The last start above chose voice 3, so its fields are those of a fresh start. A step of 256
    // is one sample byte per output byte.
    const EffectVoice& v = EffectVoices[3];
    EXPECT_EQ(v.Step, 256u);
    EXPECT_EQ(v.Position, 0u);
    EXPECT_EQ(v.Fraction, 0);
    EXPECT_EQ(v.BytesLeft, 100);
}

TEST_F(SampleTest, PlaySampleDoesNothingWhenItCannot) {
    PlaySample(0, 22222, 0); // no store
    ASSERT_EQ(LoadSample(File("w.raw", std::vector<std::uint8_t>(10, 5)).c_str(), 0), 0);
    SoundMode = 1; // effects off
    PlaySample(0, 22222, 0);
    SoundMode = 0;
    PlaySample(0, 50, 0);    // step (50 * 256) div 22222 = 0
    PlaySample(2, 22222, 0); // no such sample
    PlaySample(NoSample, 22222, 0);
    // One check covers all the refused calls above, since any start would have left a voice
    // active.
    for (const auto& v : EffectVoices) EXPECT_FALSE(v.Active);
    // The same sample does start at a usable rate: 11111 * 256 / 22222 = 128, half speed.
    PlaySample(0, 11111, 0);
    EXPECT_TRUE(EffectVoices[0].Active);
    EXPECT_EQ(EffectVoices[0].Step, 128u);
}

TEST(SoundVolumesTest, LevelsAndCdRegister) {
    SoundConfig = SoundConfigRecord{};
    SetVolumes(127, 200, 255);
    // The first volume scales the other two by (127 + 1) / 256: music gets 100, and effects 255 *
    // 128 / 256 = 127.
    EXPECT_EQ(MusicLevel, 200 * 128 / 256);
    EXPECT_EQ(EffectsLevel, 127);
    SoundConfig.CardKind = 2;
    SoundConfig.CdMusic = true;
    SetVolumes(255, 0xA7, 255);
    // The high four bits of the music volume fill both halves of the register, so 0xA7 gives 0xAA.
    EXPECT_EQ(CdVolumeRegister, 0xAA);
    // 6 is stored as 2, a mode without music, so the CD volume drops to 0 as well.
    SetSoundMode(6);
    EXPECT_EQ(SoundMode, 2);
    EXPECT_EQ(CdVolumeRegister, 0);
    SetSoundMode(0);
    SetVolumes(255, 255, 255);
    SoundConfig = SoundConfigRecord{};
}

// Runs the same operations through the single command entry, where a handle comes back in Result1
// and failure in Error. Releasing first makes handle 0 certain.
TEST(SoundServiceTest, CommandEntry) {
    ReleaseSamples();
    const std::string f = WriteTemp("e.raw", {1, 2, 3, 4});
    SoundReply r = SoundService(CmdLoadSample, f.c_str(), 0);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.Result1, 0);
    r = SoundService(CmdLoadSample, "missing.raw", 0);
    EXPECT_TRUE(r.Error);
    SoundService(CmdSetVolumes, nullptr, 255, 255, 63);
    EXPECT_EQ(EffectsLevel, 63);
    SoundService(CmdSetSoundMode, nullptr, 3);
    EXPECT_EQ(SoundMode, 3);
    SoundService(CmdSetSoundMode, nullptr, 0);
    SoundService(CmdSetVolumes, nullptr, 255, 255, 255);
    SoundService(CmdReleaseSamples);
    EXPECT_TRUE(SampleTable.empty());
    EXPECT_TRUE(SoundService(CmdLoadModule, "missing.mod").Error);
    // The failed load just before leaves no module to start, so this relies on earlier tests
    // having freed theirs.
    EXPECT_TRUE(SoundService(CmdStartMusic).Error); // nothing loaded
}

} // namespace
