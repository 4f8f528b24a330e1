// The sound service's commands, its configuration file, the BLASTER reader and the effect
// samples with their four voices.
#include "sound/service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "machine/pc/audio.h"
#include "sound/mixer.h"
#include "sound/modplayer.h"
#include "sound/voices.h"

// Backs the numbered sound commands and their direct calls: settings text becomes global
// configuration, sample files become scaled bytes in one shared store, and play requests become
// voice state. Loading comes before playing, because a play request looks its handle up in the
// sample table to find where the bytes lie. SoundMode and the volume levels are shared by the
// effect code and the CD volume. Changes to voices, table, mode and levels made by the commands
// here happen under an AudioGuard, while file reading is done outside it.
SoundConfigRecord SoundConfig;
std::uint8_t SoundMode = 0;
std::uint8_t MasterVolume = 255, MusicVolume = 255, EffectsVolume = 255;
std::uint8_t MusicLevel = 255, EffectsLevel = 255;

std::array<EffectVoice, 4> EffectVoices;
std::vector<std::int8_t> SampleStore;
std::vector<SampleEntry> SampleTable;
// End of the last stored sample, before the next start is rounded up to 16.
std::uint32_t SampleStoreUsed = 0;

namespace {

// The toggles that pick the voice to cut when every voice of a side plays.
bool FirstSideToggle = false;
bool SecondSideToggle = false;

} // namespace

// Data files were named without regard to case; the machine finds one whatever the case on
// disk, in the player's folder or the game's. What is not a regular file, or is larger than
// any data file of ours, is not opened.
std::FILE* OpenSoundFile(const char* name, std::string* why) {
    std::string ignored;
    std::string& error = why ? *why : ignored;
    // The reason is set first, so both early returns below report it.
    error = "cannot be found";
    if (!name || !*name) return nullptr;
    const std::string path = machine::ReadPath(name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return nullptr;
    return machine::OpenOutsideFile(path, machine::DataFileLimit, error);
}

namespace {

// The key search: the key may stand anywhere in the line; after a mismatch the key starts
// again from its first character with the next byte of the line. Gives the offset just past
// the key, or -1.
int FindKey(const std::uint8_t* line, int length, const char* key) {
    const int keyLength = static_cast<int>(std::strlen(key));
    int matched = 0;
    for (int i = 0; i < length; ++i) {
        if (line[i] == static_cast<std::uint8_t>(key[matched])) {
            if (++matched == keyLength) return i + 1;
        } else {
            matched = 0;
        }
    }
    return -1;
}

// Each key is tested on its own, and a key the line lacks leaves its setting as it was. Values are
// taken from fixed character positions, with masks turning ASCII digits into small numbers: '3' is
// 0x33, and & 7 gives 3.
void ApplyLine(const std::uint8_t* line, int length) {
    // Value bytes past the line read as 0, so a short line never reads beyond its buffer.
    auto at = [&](int i) -> std::uint8_t { return i < length ? line[i] : 0; };
    int v;
    if ((v = FindKey(line, length, "DEFAULT MUSIC SYSTEM = ")) >= 0) SoundConfig.CardKind = at(v) & 7;
    if ((v = FindKey(line, length, "DEFAULT MUSIC MODE = ")) >= 0) {
        SoundConfig.CdMusic = (at(v) & 1) != 0;
        SoundMode = at(v + 1) & 3;
    }
    // The middle digit alone decides the port. For "220" it is '2' (0x32): minus 1, masked and
    // plus 1 gives 2, hence 0x220. The mask and the +1 keep the result within 0x210 to 0x280.
    if ((v = FindKey(line, length, "SOUNDCARD BASE PORT = ")) >= 0)
        SoundConfig.BasePort = static_cast<std::uint16_t>(0x200 + 0x10 * (((at(v + 1) - 1) & 7) + 1));
    // Two characters are read, so a one-digit number needs a leading zero or blank: "07" gives 7
    // and "10" gives 10.
    if ((v = FindKey(line, length, "SOUNDCARD IRQ NUMBER = ")) >= 0)
        SoundConfig.Irq = static_cast<std::uint8_t>(10 * (at(v) & 1) + (at(v + 1) & 7));
    if ((v = FindKey(line, length, "SOUNDCARD DMA NUMBER = ")) >= 0) SoundConfig.Dma = at(v) & 3;
    // Exactly five characters are used, so a lower rate is written with a leading zero, as in
    // "08000".
    if ((v = FindKey(line, length, "DEFAULT SAMPLINGRATE = ")) >= 0) {
        std::uint16_t rate = 0;
        for (int k = 0; k < 5; ++k) rate = static_cast<std::uint16_t>(rate * 10 + (at(v + k) & 15));
        SoundConfig.OutputRate = rate;
    }
    if ((v = FindKey(line, length, "SYSTEM COMPATIBILITY = ")) >= 0)
        SoundConfig.IntervalTimer = (at(v) & 1) != 0;
}

// The register takes the same four-bit volume in both halves: a MusicLevel of 0x80 gives 0x88.
// Switching music off writes 0 and leaves MusicLevel alone, so switching it on again restores the
// volume.
void WriteCdVolume() {
    if (SoundConfig.CardKind == 1 || !SoundConfig.CdMusic) return;
    const std::uint8_t nibble = (SoundMode & 2) ? 0 : static_cast<std::uint8_t>(MusicLevel >> 4);
    CdVolumeRegister = static_cast<std::uint8_t>(nibble << 4 | nibble);
}

} // namespace

bool ReadSoundConfig(const std::string& path, std::string* why) {
    std::FILE* f = OpenSoundFile(path.c_str(), why);
    if (!f) return false;
    std::uint8_t line[256];
    int length = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line[length++] = static_cast<std::uint8_t>(c);
        // A full buffer is applied like a finished line, which keeps the next write inside it; a
        // key split across two such pieces is not found.
        if (c == 10 || length == 256) {
            ApplyLine(line, length);
            length = 0;
        }
    }
    // A last line without a line feed is not looked at.
    std::fclose(f);
    return true;
}

bool SoundInit() {
    std::string why;
    if (ReadSoundConfig("SS3.CFG", &why)) return true;
    machine::ReportDataFile("ss3.cfg", why);
    return false;
}

// 255 doubles as the failure value, so a genuine 255 cannot be told from a missing one. In "A220
// I7 D1", 'I' gives 7.
std::uint16_t BlasterValue(const std::string& text, char letter) {
    const auto at = text.find(letter);
    if (at == std::string::npos) return 255;
    const auto stop = text.find(' ', at + 1);
    const std::string digits =
        text.substr(at + 1, stop == std::string::npos ? std::string::npos : stop - at - 1);
    // Five digits at most keep the sum at or below 99999, well inside 32 bits, before the 16-bit
    // range check.
    if (digits.empty() || digits.size() > 5) return 255;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 255;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value > 0xFFFF ? 255 : static_cast<std::uint16_t>(value);
}

// All four outputs are written even when the result is false, with 255 in those that could not be
// read.
bool ReadBlasterText(const std::string& raw, std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma,
                     std::uint8_t& high) {
    std::string text = raw;
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    port = BlasterValue(text, 'A');
    irq = static_cast<std::uint8_t>(BlasterValue(text, 'I'));
    dma = static_cast<std::uint8_t>(BlasterValue(text, 'D'));
    high = static_cast<std::uint8_t>(BlasterValue(text, 'H'));
    return !text.empty() && port != 255 && irq != 255 && dma != 255;
}

bool ReadBlasterSettings(std::uint16_t& port, std::uint8_t& irq, std::uint8_t& dma, std::uint8_t& high) {
    const char* env = std::getenv("BLASTER");
    return ReadBlasterText(env ? env : "", port, irq, dma, high);
}

std::uint16_t LoadSample(const char* name, std::uint8_t flags, bool* error) {
    // Failure is assumed from the start, so every early return reports it; the flag is cleared
    // once the table entry exists.
    if (error) *error = true;
    std::string why;
    std::FILE* f = OpenSoundFile(name, &why);
    if (!f) {
        machine::ReportDataFile(name ? name : "", why);
        return NoSample;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size <= 1) machine::ReportDataFile(name, "is empty");
    // The mask makes the length even and at most 65534: 1001 bytes become 1000. An empty file goes
    // on as a zero-length entry with a valid handle, which PlaySample skips.
    const std::uint32_t length = static_cast<std::uint32_t>(size < 0 ? 0 : size) & 0xFFFE;
    {
        // The inner scope drops the guard before the file is read. The store gets its full size at
        // once, so later loads do not move bytes that voices are playing.
        machine::AudioGuard guard;
        if (SampleStore.empty()) SampleStore.assign(SampleStoreBytes, 0);
    }
    // Rounds up to a multiple of 16: after 1000 used bytes the next sample starts at 1008.
    const std::uint32_t start = (SampleStoreUsed + 15) & ~15u;
    // The store holds 64 samples in 656 KB; more would write past it.
    if (SampleTable.size() >= MaxSamples || start + length > SampleStoreBytes) {
        std::fclose(f);
        return NoSample;
    }
    // The bytes go into space no voice reads yet; only the table entry is shared.
    std::uint8_t buffer[256];
    std::uint32_t done = 0;
    // The effects level is worked into the stored bytes, so a later SetVolumes does not rescale
    // samples already loaded.
    const int scale = EffectsLevel + 1;
    while (done < length) {
        const std::size_t want = std::min<std::uint32_t>(sizeof buffer, length - done);
        const std::size_t got = std::fread(buffer, 1, want, f);
        if (got == 0) {
            // Whatever could not be read stays silence rather than what the store held.
            machine::ReportDataFile(name, std::ferror(f) ? "cannot be read to its end" : "is short");
            std::fill(SampleStore.begin() + start + done, SampleStore.begin() + start + length, 0);
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            std::uint8_t b = buffer[i];
            // Flipping the top bit turns unsigned data into signed: the midpoint 0x80 becomes 0.
            if (flags & 0x80) b ^= 0x80;
            const int s = static_cast<std::int8_t>(b);
            // Samples are halved before scaling. At level 255 the scale is 256, so 100 is stored
            // as 50; at level 127 it is stored as 25.
            SampleStore[start + done + i] = static_cast<std::int8_t>(((s >> 1) * scale) >> 8);
        }
        done += static_cast<std::uint32_t>(got);
    }
    std::fclose(f);
    // Adding an entry may move the table's memory, and PlaySample reads the table under the same
    // guard.
    machine::AudioGuard guard;
    SampleTable.push_back(SampleEntry{start, length});
    SampleStoreUsed = start + length;
    if (error) *error = false;
    // Handles are twice the table index (0, 2, 4), and PlaySample halves them again.
    return static_cast<std::uint16_t>(2 * (SampleTable.size() - 1));
}

// Picks a voice without marking it; the caller fills it in. A free voice is preferred, and in
// stereo a side borrows from the other before cutting anything. With all busy, the toggle
// alternates within the side: after a reset the first side cuts 1, then 0, and the second cuts 3,
// then 2.
int ChooseVoice(bool stereo, bool secondSide) {
    auto freeOf = [](std::initializer_list<int> order) {
        for (int v : order)
            if (!EffectVoices[v].Active) return v;
        return -1;
    };
    int v;
    if (!stereo)
        v = freeOf({0, 1});
    else if (!secondSide)
        v = freeOf({0, 1, 2, 3});
    else
        v = freeOf({2, 3, 0, 1});
    if (v >= 0) return v;
    if (stereo && secondSide) {
        SecondSideToggle = !SecondSideToggle;
        return SecondSideToggle ? 3 : 2;
    }
    FirstSideToggle = !FirstSideToggle;
    return FirstSideToggle ? 1 : 0;
}

void ResetVoiceToggles() {
    FirstSideToggle = SecondSideToggle = false;
}

void PlaySample(std::uint16_t handle, std::uint16_t rate, std::uint8_t flags) {
    machine::AudioGuard guard;
    if (SoundMode & 1) return;
    if (SampleStore.empty()) return;
    // The 8.8 step is 128, half a source byte per output sample, for rate 11025 at an effective
    // rate of 22050. A rate low enough to truncate to 0 would not advance through the sample, so
    // it is refused.
    const std::uint32_t step =
        (static_cast<std::uint32_t>(rate) * 256) / EffectiveRate(SoundConfig.OutputRate);
    if (step == 0) return;
    // A handle that names no loaded sample plays nothing.
    const std::uint32_t index = handle / 2u;
    if (index >= SampleTable.size() || SampleTable[index].Length == 0) return;
    EffectVoice& voice = EffectVoices[ChooseVoice(SoundConfig.CardKind != 1, (flags & 0x80) != 0)];
    voice.Step = step;
    voice.Position = SampleTable[index].Start;
    voice.BytesLeft = static_cast<std::int32_t>(SampleTable[index].Length);
    voice.Fraction = 0;
    voice.Active = true;
}

// Voices are silenced before the store they point into goes away, all under one guard. Old handles
// must be dropped, since numbering starts again at 0 and one could name a different sample later.
void ReleaseSamples() {
    machine::AudioGuard guard;
    for (auto& v : EffectVoices) v.Active = false;
    SampleStore.clear();
    SampleStore.shrink_to_fit();
    SampleTable.clear();
    SampleStoreUsed = 0;
}

void SetVolumes(std::uint8_t master, std::uint8_t music, std::uint8_t effects) {
    machine::AudioGuard guard;
    MasterVolume = master;
    MusicVolume = music;
    EffectsVolume = effects;
    // Adding 1 to master makes 255 leave the volume unchanged: 200 stays 200, while master 127
    // gives 200 * 128 / 256 = 100.
    MusicLevel = static_cast<std::uint8_t>(music * (master + 1) / 256);
    EffectsLevel = static_cast<std::uint8_t>(effects * (master + 1) / 256);
    WriteCdVolume();
}

// Effects already sounding are not stopped here; PlaySample refuses new ones while bit 0 is set.
void SetSoundMode(std::uint8_t mode) {
    machine::AudioGuard guard;
    SoundMode = mode & 3;
    WriteCdVolume();
}

void HoldSound(bool held) {
    machine::AudioHold(held);
}

// The music is stopped before its module is freed, and the audio layer is closed last, after the
// voices and samples are released.
void SoundShutdown() {
    StopMusic();
    FreeModule();
    ReleaseSamples();
    machine::AudioShutdown();
}

// Byte-sized parameters keep just their low 8 bits. Error stays false for commands that have no
// failure to report, and Result1 carries a value for CmdLoadSample alone.
SoundReply SoundService(std::uint16_t command, const char* name, std::uint16_t p1, std::uint16_t p2,
                        std::uint16_t p3) {
    SoundReply r;
    switch (command) {
    case CmdSoundInit: r.Error = !SoundInit(); break;
    case CmdLoadModule: r.Error = !LoadModule(name); break;
    case CmdStartMusic: r.Error = !StartMusic(); break;
    case CmdStopMusic: StopMusic(); break;
    case CmdFreeModule: FreeModule(); break;
    case CmdLoadSample: {
        bool error = false;
        r.Result1 = LoadSample(name, static_cast<std::uint8_t>(p1), &error);
        r.Error = error;
        break;
    }
    case CmdPlaySample: PlaySample(p1, p2, static_cast<std::uint8_t>(p3)); break;
    case CmdReleaseSamples: ReleaseSamples(); break;
    case CmdSetVolumes:
        SetVolumes(static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p2),
                   static_cast<std::uint8_t>(p3));
        break;
    case CmdSetSoundMode: SetSoundMode(static_cast<std::uint8_t>(p1)); break;
    default: break;
    }
    return r;
}
