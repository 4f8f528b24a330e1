// The window's card: SDL audio (here its disk driver) hears the music and an effect.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "machine/pc/audio.h"
#include "modbuilder.h"
#include "sound/modplayer.h"
#include "sound/service.h"

namespace {

TEST(WindowAudioTest, DiskDriverReceivesWhatWasMixed) {
    const std::string out = std::string(::testing::TempDir()) + "disk-audio.raw";
    // A leftover capture from an earlier run could satisfy the size check below by itself.
    std::remove(out.c_str());
    // SDL reads these variables when its audio starts, so they must be set before sound is
    // configured and started.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    machine::AudioConfigure(true, "");
    SoundConfig = SoundConfigRecord{};
    SoundMode = 0;
    SetVolumes(255, 255, 255);
    TestModule m;
    m.Instruments[0] = TestInstrument{512, 0, 64, 0, 512, {}};
    m.At(0, 0, 0) = TestCell{428, 1, 0, 0};
    ASSERT_TRUE(LoadModule(WriteTemp("window.mod", m.Bytes()).c_str()));
    ASSERT_EQ(LoadSample(WriteTemp("w.raw", std::vector<std::uint8_t>(4000, 0x50)).c_str(), 0), 0);
    ASSERT_TRUE(StartMusic());
    EXPECT_TRUE(machine::AudioTimerRunning());
    // The disk driver runs in real time on its own thread, so the test has to wait while music is
    // written.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PlaySample(0, 22222, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    StopMusic();
    FreeModule();
    ReleaseSamples();
    machine::AudioConfigure(false, "");
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A missing file reads as an empty vector and stops the test here.
    ASSERT_GT(bytes.size(), 1000u);
    std::size_t loud = 0;
    // Counts bytes that are neither 0x80 nor 0, the silence levels of unsigned and signed samples;
    // 4000 bytes would need over 400 such.
    for (std::uint8_t b : bytes) loud += b != 0x80 && b != 0;
    EXPECT_GT(loud, bytes.size() / 10);
}

} // namespace
