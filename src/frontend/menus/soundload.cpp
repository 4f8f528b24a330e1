#include "frontend/menus/soundload.h"

#include "battle/state/state.h"
#include "frontend/program/startup.h"
#include "frontend/screens/textio.h"
#include "services/settings.h"
#include "sound/service.h"

namespace {

void Progress(const char* line) {
    if (StartupConsole) ConsoleWriteLine(line);
}

struct EffectFile {
    int Number;
    const char* File;
};

// Effects 9 and 10 have no sample.
constexpr EffectFile EffectFiles[] = {
    {1, "FIRE.RAW"},    {2, "EXPLODE.RAW"}, {3, "CLOAK.RAW"}, {4, "CLICK.RAW"},
    {5, "REPAIR.RAW"},  {6, "FIELD.RAW"},   {7, "SPEED.RAW"}, {8, "ENGAGE.RAW"},
    {11, "PHASER.RAW"}, {12, "WARP.RAW"},   {13, "DONG.RAW"}, {14, "qox.raw"},
};

} // namespace

unsigned SoundModeFor(bool effects, bool music) {
    if (effects && music) return 0;
    if (music) return 1;
    if (effects) return 2;
    return 3;
}

unsigned char VolumeLevel() {
    const int v = Settings.Volume;
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void ApplyVolume() {
    // The master stays full: the one volume of the settings is the music and effects level
    // itself. (All three at the volume made the level its square over 256, so the bottom of
    // the volume track, 30, came out as level 3: silence in every volume table.)
    const unsigned char v = VolumeLevel();
    SetVolumes(255, v, v);
}

void LoadSoundAndMusic() {
    if (!Settings.SoundEffects && !Settings.Music) return;
    Progress("Loading Sound Effects...");
    for (const EffectFile& e : EffectFiles) {
        const std::uint16_t handle = LoadSample(e.File, 0);
        EffectSample[e.Number] = handle == NoSample ? std::int16_t{-1} : static_cast<std::int16_t>(handle);
    }
    Progress("Initializing Sound Card...");
    // Without "ss3.cfg" (it is only written when the game starts with sound on, so sound
    // switched on in the menu would find none) the card's default settings serve. And the
    // card opens whenever effects or music are on: effects need no module to be heard.
    const bool configured = SoundInit();
    bool playing = false;
    if (configured) Progress("Loading Music...");
    if (LoadModule("music.dat")) {
        if (configured) Progress("Playing...");
        playing = StartMusic();
    }
    if (!playing) StartEffects();
    ApplyVolume();
    SetSoundMode(static_cast<std::uint8_t>(SoundModeFor(Settings.SoundEffects, Settings.Music)));
}
