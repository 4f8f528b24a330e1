// The music half of the sound service: one Amiga MOD module (31 instruments, 4 or 8
// channels) loaded into deduplicated per-channel tracks and played tick by tick with the
// ProTracker effect set.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/runtime/array1.h"

// A loaded instrument. Offsets and lengths are in bytes; the start is an offset into the
// sample block. A loop exists only when it is at least 8 bytes long.
struct Instrument {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
    std::uint8_t Finetune = 0; // 0..15: 0..7 mean 0..+7, 8..15 mean -8..-1
    std::uint8_t Volume = 0;   // 0..64
    std::uint32_t LoopStart = 0;
    std::uint32_t LoopLength = 0;
    bool HasLoop() const { return LoopLength >= 8; }
};

// NoteCell: bits 0..11 note field, 12..15 effect, 16..23 sample, 24..31 parameter.
using NoteCell = std::uint32_t;
constexpr int TrackRows = 64;
constexpr int MaxTracks = 255;

struct ModuleRecord {
    bool Loaded = false;
    Array1<Instrument, 31> Instruments;
    std::uint8_t SongLength = 0;
    std::uint8_t Restart = 0;
    std::uint8_t ChannelCount = 4;
    Array1<Array1<std::uint8_t, 8>, 128, 0> PositionTracks; // track of each channel per position
    std::vector<NoteCell> TrackStore;                       // TrackRows cells per track
    std::vector<std::int8_t> SampleBlock;
    int TrackCount() const { return static_cast<int>(TrackStore.size() / TrackRows); }
};
extern ModuleRecord Module;

// 16 finetunes x 48 notes, lowest note first; row by finetune nibble.
extern const std::uint16_t PeriodTable[16][48];
extern const std::uint8_t VibratoTable[32];

struct ChannelState {
    // This row.
    std::uint16_t Note = 0;
    std::uint8_t Effect = 0;
    std::uint8_t Param = 0;
    // The instrument in use, for the next note.
    std::uint32_t SampleStart = 0;
    std::uint32_t SampleLength = 0;
    std::uint32_t InstrumentLoopStart = 0;
    std::uint32_t InstrumentLoopLength = 0;
    std::uint8_t Finetune = 0;
    std::uint8_t DefaultVolume = 0;
    // Pitch and volume.
    std::uint16_t Period = 0;
    std::uint8_t BaseVolume = 0;
    std::uint8_t CurrentVolume = 0;
    std::uint8_t PortaSpeed = 0;
    std::uint16_t PortaTarget = 0; // 0: no target
    std::uint8_t PortaDirection = 1;
    std::uint8_t VibratoSpeed = 0, VibratoDepth = 0, VibratoPosition = 0;
    std::uint8_t TremoloSpeed = 0, TremoloDepth = 0, TremoloPosition = 0;
    std::uint8_t WaveControl = 0; // low nibble vibrato, high nibble tremolo
    std::uint8_t Glissando = 0;
    std::uint8_t OffsetMemory = 0;
    std::uint8_t LoopRow = 0, LoopCount = 0;
    bool NoteDelayed = false;
    // The sound the mixer plays: 8.8 step, positions absolute in the sample block.
    std::uint16_t Step = 0;
    bool Sounding = false;
    std::uint32_t Position = 0;
    std::uint8_t Fraction = 0;
    std::uint32_t End = 0;
    bool HasLoop = false;
    std::uint32_t LoopStart = 0, LoopEnd = 0;
};
extern Array1<ChannelState, 8> Channels;

struct SongStateRecord {
    std::uint8_t Position = 0;
    std::uint8_t Row = 0;
    std::uint8_t Speed = 6;
    std::uint8_t Tick = 0;
    std::uint8_t Tempo = 125;
    std::uint8_t PatternDelay = 0;
    std::uint8_t BreakRow = 0;
    bool BreakFlag = false;
    bool JumpFlag = false;
    std::uint8_t JumpRow = 0;
    std::uint8_t FineSlideMask = 0xFF;
    // Which row was fetched last, and how many have been: for tests and traces.
    std::uint32_t Fetches = 0;
    std::uint8_t FetchedPosition = 0, FetchedRow = 0;
    std::uint32_t Wraps = 0; // times the song went past its last position
};
extern SongStateRecord Song;

// 0 stopped; 1 filled, waiting to start the card; 2 playing; 3 song ended; 4 music paused.
extern std::uint8_t EngineState;

// Why the last LoadModule failed (for tests and messages); empty after a success.
extern const char* ModuleError;

// Loads a module from a file (LoadModule in service.h opens by name, case-insensitively).
bool LoadModuleFile(const char* path);

// One song tick (EngineState below 3; otherwise nothing).
void SongTick();

// The song state and channels as StartMusic sets them, and the tempo rule.
void ResetSong();
void SetTempo(std::uint8_t tempo);

// Step (8.8 source bytes per output sample) for an Amiga period at the current output rate.
std::uint16_t StepFromPeriod(std::uint16_t period);

// First note of a finetune row whose period is not greater than `period`; 48 when none.
int NoteAtOrBelow(int finetune, std::uint16_t period);
