// The mixer and the card: volume tables, saturation, interpolation, the mono and stereo
// layouts, and the engine on the virtual card with its recording.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "machine/pc/audio.h"
#include "modbuilder.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

TEST(MixerTest, VolumeTablesAndSaturation) {
    BuildVolumeTables();
    // Table v holds sample * (v + 1) / 128, cut toward zero: 127 * 64 / 128 = 63.5 gives 63. With
    // top values of 63 and -64, two channels add up without clipping.
    EXPECT_EQ(VolumeTables[63][127], 63);
    EXPECT_EQ(VolumeTables[63][0x80], -64);
    EXPECT_EQ(VolumeTables[31][0xFF], 0);   // -1 * 32 / 128 truncates to 0
    EXPECT_EQ(VolumeTables[31][0x81], -31); // -127 * 32 / 128
    // Table 0 is silent throughout. The rule of the other tables would give -1 for the byte 0x80.
    for (int u = 0; u < 256; ++u) EXPECT_EQ(VolumeTables[0][u], 0);
    EXPECT_EQ(AddSaturated(63, 63), 126);
    EXPECT_EQ(AddSaturated(AddSaturated(63, 63), 63), 127);
    EXPECT_EQ(AddSaturated(-64, -65), -128);
}

TEST(MixerTest, OutputConstantsAndCardDetails) {
    // From here on, B is 444 bytes a tick in mono and 888 in stereo, where each sample takes two
    // bytes. The lead is four ticks, 1776 samples.
    ComputeOutputConstants(22222, false);
    // 22222 div 50 = 444 samples a tick.
    EXPECT_EQ(Output.T, 444u);
    EXPECT_EQ(Output.B, 444u);
    EXPECT_EQ(Output.Lead, 4u * 444u);
    EXPECT_EQ(Output.L, 7104u);
    ComputeOutputConstants(22222, true);
    EXPECT_EQ(Output.B, 888u);
    EXPECT_EQ(Output.L, 16u * 444u - 512u);
    EXPECT_EQ(EffectiveRate(0), LowestRate);
    EXPECT_EQ(EffectiveRate(44100), HighestRate);
    EXPECT_EQ(EffectiveRate(11025), 11025);
    // Segment 0x1E00 begins at 0x1E000, exactly 0x2000 bytes below the 64 KB line at 0x20000, and
    // moves the ring up. One paragraph lower there are 16 bytes more, and the ring stays at 0.
    EXPECT_EQ(LayoutForSegment(0x1E00).Ring, 0x4000);
    EXPECT_EQ(LayoutForSegment(0x1DFF).Ring, 0);
    // Interrupts 8 to 15 belong to the second controller, with vectors from 0x70 and mask port
    // 0xA1, so 10 gives 0x72 and bit 2. Interrupt 5 is on the first, whose vectors start at 8.
    EXPECT_EQ(CardIrqRoute(10).Vector, 0x72);
    EXPECT_EQ(CardIrqRoute(10).MaskBit, 2);
    EXPECT_EQ(CardIrqRoute(10).MaskPort, 0xA1);
    EXPECT_EQ(CardIrqRoute(5).Vector, 0x0D);
    // 256 - 1000000 / 22222 = 256 - 45.
    EXPECT_EQ(CardTimeConstant(22222, false), 211);
}

// Sets up one channel over eight known bytes. Volume 64 at music level 255 gives 64 * 255 / 256 =
// 63, so the tests below read table 63, which halves each sample.
class ChannelMixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildVolumeTables();
        MusicLevel = 255;
        Module = ModuleRecord{};
        Module.Loaded = true;
        Module.SampleBlock = {10, 20, 30, 40, 50, 60, 70, 80};
        Ch = ChannelState{};
        Ch.Sounding = true;
        Ch.CurrentVolume = 64;
        Ch.End = 8;
    }
    void TearDown() override { Module = ModuleRecord{}; }
    ChannelState Ch;
};

TEST_F(ChannelMixTest, StepOfOneIsNotInterpolatedAndHalfStepIs) {
    std::int8_t out[8] = {};
    // The step is in 256ths of a sample: 0x100 moves one byte for each output sample, 0x80 half a
    // byte.
    Ch.Step = 0x100;
    MixChannel(Ch, out, 8, true);
    // Table 63 halves; the last byte (end - 1) is never played: the channel falls silent there.
    const std::int8_t whole[8] = {5, 10, 15, 20, 25, 30, 35, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], whole[i]) << i;
    EXPECT_FALSE(Ch.Sounding);

    // The first run ended the channel, so it has to be started again from position 0.
    Ch.Sounding = true;
    Ch.Position = 0;
    Ch.Step = 0x80;
    MixChannel(Ch, out, 4, true);
    // 10, then 10 + ((10 - 5) * 64 >> 6) = 15, then 20, 25 (before the table halves them)
    const std::int8_t half[4] = {5, 7, 10, 12};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], half[i]) << i;
}

TEST_F(ChannelMixTest, LoopsAndLevels) {
    std::int8_t out[12] = {};
    Ch.Step = 0x100;
    Ch.HasLoop = true;
    Ch.LoopStart = 4;
    Ch.LoopEnd = 8;
    MixChannel(Ch, out, 12, true);
    // Seven bytes play up to position 6. At 7 the next byte would be the end, so the channel jumps
    // to 4 and then repeats 50, 60, 70, halved.
    const std::int8_t want[12] = {5, 10, 15, 20, 25, 30, 35, 25, 30, 35, 25, 30};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // A level of 0 is silence; a further channel adds with saturation.
    Ch.CurrentVolume = 1;
    Ch.Position = 0;
    // Filled beforehand, so that a silent channel can be seen to leave the buffer as it was.
    for (auto& o : out) o = 120;
    MixChannel(Ch, out, 4, false);
    EXPECT_EQ(out[0], 120); // (1 * 255) div 256 = 0: table 0
}

// The engine on the virtual card: what the WAV holds, and how soon an effect is heard.
class EngineTest : public ::testing::Test {
  protected:
    std::string Wav = std::string(::testing::TempDir()) + "engine.wav";
    void SetUp() override {
        machine::AudioConfigure(false, Wav);
        SoundConfig = SoundConfigRecord{};
        SoundMode = 0;
        SetVolumes(255, 255, 255);
        ReleaseSamples();
        ResetVoiceToggles();
    }
    void TearDown() override {
        // The engine is shut down while the recording is still configured, and the file name is
        // taken away afterwards.
        SoundShutdown();
        machine::AudioConfigure(false, "");
    }
    static std::vector<std::uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    }
};

TEST_F(EngineTest, SilentMusicThenAnEffectWithinFourTicks) {
    TestModule m; // one empty pattern: the music itself is silent
    ASSERT_TRUE(LoadModule(WriteTemp("silent.mod", m.Bytes()).c_str()));
    std::vector<std::uint8_t> click(400);
    // A square wave, ten bytes of 0xA0 and ten of 0x60 in turn. It starts off the silent level, so
    // its first byte can be found in the recording.
    for (std::size_t i = 0; i < click.size(); ++i) click[i] = (i / 10) % 2 ? 0x60 : 0xA0;
    ASSERT_EQ(LoadSample(WriteTemp("click.raw", click).c_str(), 0), 0);
    const std::uint64_t t0 = machine::AudioVirtualTime();
    ASSERT_TRUE(StartMusic());
    EXPECT_EQ(EngineState, 1);
    const std::uint64_t ms = 1000000;
    // Virtual time moves only when told to, so the start-up can be seen in state 1 and the running
    // engine in state 2.
    machine::AudioAdvanceVirtualTime(t0 + 500 * ms);
    EXPECT_EQ(EngineState, 2);
    const std::uint64_t playedAt = machine::AudioVirtualTime();
    PlaySample(0, 22222, 0);
    machine::AudioAdvanceVirtualTime(playedAt + 500 * ms);
    StopMusic();
    // The card is shut down before the recording is read back.
    machine::AudioShutdown();
    const auto wav = ReadAll(Wav);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The rate is stored low byte first at offset 24 of the WAV header. Three bytes are enough for
    // 22222.
    const std::uint32_t rate = wav[24] | wav[25] << 8 | wav[26] << 16;
    EXPECT_EQ(rate, 22222u);
    // As long as the run's virtual time, to the sample.
    EXPECT_EQ(wav.size() - 44, (playedAt + 500 * ms) * 22222 / 1000000000);
    std::size_t first = 0;
    // The 44 header bytes are skipped, and 0x80 is silence in unsigned 8-bit sound. If nothing was
    // heard, first stays 0 and the assertion below ends the test.
    for (std::size_t i = 44; i < wav.size(); ++i)
        if (wav[i] != 0x80) {
            first = i - 44;
            break;
        }
    ASSERT_NE(first, 0u);
    const double heardAt = static_cast<double>(first) / 22222.0;
    const double asked = static_cast<double>(playedAt) / 1e9;
    EXPECT_GE(heardAt, asked);
    // Four ticks of 1/50 second are 80 ms, the distance the mixer keeps ahead of the card.
    EXPECT_LE(heardAt - asked, 4.0 / 50.0);
    // And the sample itself, halved: 0xA0 (-96) stored as -48, heard as 0x80 - 48.
    EXPECT_EQ(wav[44 + first], 0x80 - 48);
}

TEST_F(EngineTest, StereoLayoutAndMusicPausedByTheMode) {
    SoundConfig.CardKind = 2;
    TestModule m;
    // The loop spans the whole sample of 2000 words, 4000 bytes of one value. The note therefore
    // never ends, and the ring holds a constant wherever it is read.
    m.Instruments[0] = TestInstrument{2000, 0, 64, 0, 2000, std::vector<std::int8_t>(4000, 60)};
    m.Instruments[1] = TestInstrument{2000, 0, 64, 0, 2000, std::vector<std::int8_t>(4000, -100)};
    m.At(0, 0, 0) = TestCell{428, 1, 0, 0}; // channel 1: first side
    m.At(0, 0, 1) = TestCell{428, 2, 0, 0}; // channel 2: second side
    ASSERT_TRUE(LoadModule(WriteTemp("stereo.mod", m.Bytes()).c_str()));
    ASSERT_TRUE(StartMusic());
    machine::AudioAdvanceVirtualTime(machine::AudioVirtualTime() + 300000000);
    // The ring holds first, second, first, second: 60 and -100 through table 63.
    machine::AudioLock();
    // Looks at the last eight bytes written, or at the start of the ring if the position is below
    // 8. Stepping back by an even number keeps the first side on even offsets.
    const std::uint32_t w = WritePosition >= 8 ? WritePosition - 8 : 0;
    for (std::uint32_t i = w; i < w + 8; i += 2) {
        EXPECT_EQ(OutputRing[i], 0x80 + 30) << i;
        EXPECT_EQ(OutputRing[i + 1], 0x80 - 50) << i;
    }
    machine::AudioUnlock();
    SetSoundMode(2);
    machine::AudioAdvanceVirtualTime(machine::AudioVirtualTime() + 200000000);
    EXPECT_EQ(EngineState, 4);
    // The lock holds the mixer off while the ring and the song position are read, so the values
    // belong together.
    machine::AudioLock();
    const std::uint32_t w2 = WritePosition >= 8 ? WritePosition - 8 : 0;
    for (std::uint32_t i = w2; i < w2 + 8; ++i) EXPECT_EQ(OutputRing[i], 0x80) << i;
    const auto position = Song.Position;
    const auto row = Song.Row;
    machine::AudioUnlock();
    machine::AudioAdvanceVirtualTime(machine::AudioVirtualTime() + 200000000);
    EXPECT_EQ(Song.Row, row); // the song waits
    EXPECT_EQ(Song.Position, position);
    SetSoundMode(0);
    machine::AudioAdvanceVirtualTime(machine::AudioVirtualTime() + 100000000);
    EXPECT_EQ(EngineState, 2);
    StopMusic();
    // Stopping must also end the timer and close the card, not just silence the output.
    EXPECT_EQ(EngineState, 0);
    EXPECT_FALSE(machine::AudioTimerRunning());
    EXPECT_FALSE(machine::AudioCardOpened());
}

TEST_F(EngineTest, MonoMixesChannelsThenVoices) {
    SoundConfig.CardKind = 1;
    // StartMusic is not called here, so the constants and the tables it would need are prepared by
    // hand.
    ComputeOutputConstants(22222, false);
    BuildVolumeTables();
    Module = ModuleRecord{};
    Module.Loaded = true;
    Module.ChannelCount = 4;
    Module.SampleBlock.assign(64, 127);
    for (int c = 1; c <= 4; ++c) {
        Channels[c] = ChannelState{};
        Channels[c].Sounding = c != 2; // channels 1, 3 and 4 at +63 each
        Channels[c].CurrentVolume = 64;
        Channels[c].End = 64;
        Channels[c].Step = 0x100;
    }
    ASSERT_EQ(LoadSample(WriteTemp("neg.raw", std::vector<std::uint8_t>(100, 0x80)).c_str(), 0), 0);
    PlaySample(0, 22222, 0);
    // With the position at 0, the first mixed byte lands in OutputRing[0].
    EngineState = 0;
    WritePosition = 0;
    {
        machine::AudioGuard g;
        // The order shows in the result: with the voice added before the last channel the sum
        // would be 63 + 63 - 64 + 63 = 125, not 127 - 64 = 63.
        MixChunk();
    }
    // 63 + 63 + 63 saturates at 127 before the voice's -64 comes in: 63, unsigned 0xBF.
    EXPECT_EQ(OutputRing[0], 0x80 + 63);
    EXPECT_EQ(WritePosition, Output.B);
    Module = ModuleRecord{};
}

} // namespace

namespace {

// One channel mixed sample by sample as the rule reads: the end test before every sample,
// interpolation only below a step of 1, the volume table, a saturating add.
void ReferenceMix(ChannelState& ch, std::int8_t* out, std::uint32_t n, bool first) {
    // The division comes before the mask: volume 40 at level 255 gives 10200 / 256 = 39, and 64
    // gives 63.
    const std::int8_t* table = VolumeTables[(ch.CurrentVolume * MusicLevel) / 256 & 63];
    const std::int8_t* bytes = Module.SampleBlock.data();
    std::uint32_t i = 0;
    for (; i < n && ch.Sounding; ++i) {
        // Tested before the sample is taken, because interpolation also reads the byte after it.
        if (ch.Position + 1 >= ch.End) {
            // A loop shorter than two bytes would meet the end test again at once, so it stops the
            // channel instead.
            if (ch.HasLoop && ch.LoopStart + 1 < ch.LoopEnd) {
                // From the first jump on, the loop's end replaces the sample's end.
                ch.End = ch.LoopEnd;
                ch.Position = ch.LoopStart;
            } else {
                ch.Sounding = false;
                break;
            }
        }
        int v = bytes[ch.Position];
        // Moves from this byte toward the next by the fraction, in 64ths of the halved difference.
        // For 10 and 20 at fraction 0x80 that is 10 + ((10 - 5) * 64 >> 6) = 15.
        if ((ch.Step >> 8) == 0)
            v = v + ((((bytes[ch.Position + 1] >> 1) - (v >> 1)) * (ch.Fraction >> 1)) >> 6);
        const std::int8_t o = table[static_cast<std::uint8_t>(v)];
        out[i] = first ? o : AddSaturated(out[i], o);
        // Whole bytes and 256ths advance apart, with a carry between them. Step 300 is 1 and
        // 44/256: at fraction 250 the sum is 294, so the fraction becomes 38 and the position
        // moves by 2.
        const unsigned f = ch.Fraction + (ch.Step & 0xFF);
        ch.Fraction = static_cast<std::uint8_t>(f);
        ch.Position += (ch.Step >> 8) + (f >> 8);
    }
    // The first channel owns the buffer and must clear what it did not fill. Later ones leave the
    // rest as it stands.
    if (first)
        for (; i < n; ++i) out[i] = 0;
}

} // namespace

// The mixer's fast paths (whole runs to the end, sixteen interpolated samples at a time) give
// what the sample-by-sample rule gives, for every kind of step, volume, loop and block end.
TEST(MixerTest, ChannelMixMatchesTheRuleSampleForSample) {
    BuildVolumeTables();
    Module = ModuleRecord{};
    Module.SampleBlock.resize(3000);
    std::uint32_t seed = 99;
    for (std::int8_t& b : Module.SampleBlock) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::int8_t>(seed >> 24);
    }
    const std::uint32_t blockEnd = static_cast<std::uint32_t>(Module.SampleBlock.size());
    for (const std::uint16_t step : {1, 17, 100, 128, 135, 160, 255, 256, 300, 700}) {
        for (const std::uint8_t volume : {0, 5, 40, 64}) {
            // No loop; a loop of 54 bytes after 500; loops of a few bytes that run to the
            // sound's end, as short modules use them (at step 128, 681 samples end the first
            // pass on the loop's last byte, 21 to reach the loop and 33 turns of 20).
            struct Shape {
                bool Loop;
                std::uint32_t End, LoopStart, LoopEnd; // from the start position
                std::uint32_t FirstPass;
            };
            for (const Shape shape :
                 {Shape{false, 500, 7, 61, 700}, Shape{true, 500, 7, 61, 700}, Shape{true, 12, 0, 12, 700},
                  Shape{true, 12, 4, 12, 700}, Shape{true, 12, 1, 12, 681}, Shape{true, 3, 0, 3, 700},
                  Shape{true, 40, 1, 40, 700}, Shape{true, 140, 10, 140, 700}}) {
                for (const std::uint32_t start : {0u, 2400u, blockEnd - 40}) {
                    const bool loop = shape.Loop;
                    ChannelState a;
                    a.Sounding = true;
                    a.Step = step;
                    a.CurrentVolume = volume;
                    a.Position = start;
                    a.Fraction = static_cast<std::uint8_t>(step * 3);
                    a.End = std::min(blockEnd, start + shape.End);
                    a.HasLoop = loop;
                    a.LoopStart = start + shape.LoopStart;
                    a.LoopEnd = std::min(blockEnd, start + shape.LoopEnd);
                    ChannelState b = a;
                    std::int8_t got[1000], want[1000];
                    for (int k = 0; k < 1000; ++k) got[k] = want[k] = static_cast<std::int8_t>(k * 7);
                    MusicLevel = 255;
                    // Two passes, the second carrying on where the first stopped, as the
                    // timer's passes do; the second adds to the first.
                    MixChannel(a, got, shape.FirstPass, true);
                    ReferenceMix(b, want, shape.FirstPass, true);
                    MixChannel(a, got + 300, 700, false);
                    ReferenceMix(b, want + 300, 700, false);
                    const std::string what = "step " + std::to_string(step) + " volume " +
                                             std::to_string(volume) + " start " + std::to_string(start) +
                                             (loop ? " loop " + std::to_string(shape.LoopStart) + ".." +
                                                         std::to_string(shape.LoopEnd)
                                                   : "");
                    ASSERT_EQ(std::vector<std::int8_t>(got, got + 1000),
                              std::vector<std::int8_t>(want, want + 1000))
                        << what;
                    EXPECT_EQ(a.Position, b.Position) << what;
                    EXPECT_EQ(a.Fraction, b.Fraction) << what;
                    EXPECT_EQ(a.Sounding, b.Sounding) << what;
                }
            }
        }
    }
    Module = ModuleRecord{};
}
