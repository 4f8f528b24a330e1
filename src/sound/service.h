// The sound service: one MOD module as background music and up to four effect samples over
// it, mixed in software into one 8-bit stream for the card. The game reaches it through one
// command entry (SoundService) or through the direct call of each command below.
#pragma once

#include <cstdint>
#include <string>

// What "SS3.CFG" configures; the defaults hold for every key the file lacks.
struct SoundConfigRecord {
    std::uint8_t CardKind = 1;        // 1 Sound Blaster (mono); anything else stereo
    bool CdMusic = false;             // stereo: the music level also drives the CD volume
    std::uint16_t BasePort = 0x220;   // 210h..280h
    std::uint8_t Irq = 7;             //
    std::uint8_t Dma = 1;             // 0..3
    std::uint16_t OutputRate = 22222; // samples per second per output channel
    bool IntervalTimer = false;       // false: the real-time clock drives the music
};

extern SoundConfigRecord SoundConfig;

// Bit 0 set: effects off; bit 1 set: music off. 0 both on, 1 music only, 2 effects only, 3 none.
extern std::uint8_t SoundMode;

// Master, music and effects volumes (255 at start) and the two levels derived from them.
extern std::uint8_t MasterVolume, MusicVolume, EffectsVolume;
extern std::uint8_t MusicLevel, EffectsLevel;

// The handle LoadSample gives back when it could not load; PlaySample ignores it.
constexpr std::uint16_t NoSample = 0xFFFF;

// Command numbers of the entry point.
enum SoundCommand : std::uint16_t {
    CmdSoundInit = 1,
    CmdLoadModule = 2,
    CmdStartMusic = 3,
    CmdStopMusic = 4,
    CmdFreeModule = 5,
    CmdLoadSample = 6,
    CmdPlaySample = 7,
    CmdReleaseSamples = 8,
    CmdSetVolumes = 11,
    CmdSetSoundMode = 16,
};

struct SoundReply {
    std::uint16_t Result1 = 0;
    std::uint16_t Result2 = 0;
    bool Error = false;
};

// The entry point: `name` is the zero-terminated file name of commands 2 and 6 (else unused),
// p1..p3 the 16-bit parameters in the order of each command. Unknown commands do nothing.
SoundReply SoundService(std::uint16_t command, const char* name = nullptr, std::uint16_t p1 = 0,
                        std::uint16_t p2 = 0, std::uint16_t p3 = 0);

// Command 1: reads "SS3.CFG" from the current folder. False when the file cannot be opened.
bool SoundInit();
// The same reading, from any file (the key search and value rules are the same).
bool ReadSoundConfig(const std::string& path, std::string* why = nullptr);

// Command 6: loads an effect sample (flags bit 7: unsigned data). Gives the new handle, or
// NoSample (with *error set) when the file cannot be opened or the store cannot hold it.
std::uint16_t LoadSample(const char* name, std::uint8_t flags, bool* error = nullptr);

// Command 7: plays a loaded sample once at `rate` samples per second (flags bit 7: prefer
// voices 2 and 3, the second stereo side).
void PlaySample(std::uint16_t handle, std::uint16_t rate, std::uint8_t flags);

// Command 8: silences the effect voices and gives the sample store back.
void ReleaseSamples();

// Command 11 and command 16.
void SetVolumes(std::uint8_t master, std::uint8_t music, std::uint8_t effects);
void SetSoundMode(std::uint8_t mode);

// Commands 2 to 5, the music player (modplayer.h has the details).
bool LoadModule(const char* name);
bool StartMusic();
// The card and the mixer running without a module, so effects are heard when there is no
// music to play them over (music.dat missing or damaged). StopMusic stops it.
bool StartEffects();
void StopMusic();
void FreeModule();

// The card's settings from the BLASTER environment variable: false when it is missing or
// empty, or when port, irq or dma cannot be read (255). `high` plays no part in the result.
bool ReadBlasterSettings(std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma, std::uint8_t& high);
// The same from a given text (upper-cased first).
bool ReadBlasterText(const std::string& text, std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma,
                     std::uint8_t& high);
// The decimal number after the first `letter` in `text`, up to a blank; 255 when the letter
// is missing or what follows is not a number.
std::uint16_t BlasterValue(const std::string& text, char letter);

// Holds the music and the effects where they are (a paused game) or lets them go on: the
// notes and effects sounding go on from the very sample they stopped at.
void HoldSound(bool held);

// Stops the music engine and releases everything the service holds, whatever the switches
// say; safe to call at any time and more than once (every way out of the program).
void SoundShutdown();
