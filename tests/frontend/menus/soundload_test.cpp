#include <cstdlib>
#include <string>

#include "battle/state/state.h"
#include "fe_fixture.h"
#include "frontend/menus/soundload.h"
#include "machine/pc/audio.h"
#include "services/settings.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/service.h"
#include "sound/voices.h"

namespace {

class SoundLoad : public FrontendTest {
  protected:
    void TearDown() override {
        SoundShutdown();
        SetVolumes(255, 255, 255);
        FrontendTest::TearDown();
    }
    // The loudest the card's ring swings from its middle (0x80) over a few retraces.
    static int LoudestAfter(int retraces) {
        int most = 0;
        for (int r = 0; r < retraces; ++r) {
            machine::WaitRetrace();
            machine::AudioGuard guard;
            for (std::uint8_t b : OutputRing) most = std::max(most, std::abs(b - 0x80));
        }
        return most;
    }
};

} // namespace

TEST_F(SoundLoad, EveryVolumeOnTheTrackIsHeard) {
    // A full-scale effect and a full-scale note at channel volume 64 come out at about +-7 at
    // the bottom of the track (30) and louder above it, never as silence.
    Write("full.raw", std::string(64, '\x7f'));
    BuildVolumeTables();
    int quieter = 0;
    for (int volume : {30, 31, 60, 128, 200, 255}) {
        SCOPED_TRACE(volume);
        Settings.Volume = static_cast<std::int16_t>(volume);
        ApplyVolume();
        const int music = VolumeTables[(64 * MusicLevel) / 256 & 63][127];
        ReleaseSamples();
        ASSERT_NE(LoadSample("full.raw", 0), NoSample);
        const int effect = SampleStore[SampleTable[0].Start];
        EXPECT_GE(music, 7);
        EXPECT_GE(effect, 7);
        EXPECT_GE(music + effect, quieter);
        quieter = music + effect;
    }
    EXPECT_EQ(quieter, 63 + 63); // the top of the track is the full level
}

TEST_F(SoundLoad, EffectsAreHeardWithoutSoundConfigOrMusic) {
    // The first run answered "no sound card": no "ss3.cfg" was written. Sound switched on
    // later, and a missing or damaged module, must still open the card and play the effects.
    struct Case {
        const char* What;
        bool Music;
        const char* Module; // nullptr: no music.dat
    };
    const Case cases[] = {
        {"effects only, no ss3.cfg, no music.dat", false, nullptr},
        {"effects and music, music.dat missing", true, nullptr},
        {"effects and music, music.dat damaged", true, "not a module at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove("music.dat");
        if (c.Module) Write("music.dat", c.Module);
        Write("FIRE.RAW", std::string(4000, '\x70'));
        Settings.SoundEffects = true;
        Settings.Music = c.Music;
        Settings.Volume = 200;
        LoadSoundAndMusic();
        EXPECT_TRUE(machine::AudioCardOpened());
        EXPECT_EQ(LoudestAfter(3), 0); // nothing plays yet
        PlayEffect(1);
        EXPECT_GT(LoudestAfter(3), 40);
        SoundShutdown();
    }
}
