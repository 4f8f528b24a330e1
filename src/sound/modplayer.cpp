// The MOD player: loading into deduplicated tracks, and the song tick with its effects.
#include "sound/modplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/files/files.h"
#include "machine/pc/audio.h"
#include "sound/mixer.h"
#include "sound/service.h"
#include "sound/voices.h"

// Turns a module file into a compact in-memory song and plays it one tick at a time.
// LoadModuleFile parses the file into Module, storing identical tracks once and giving each order
// position its track numbers. SongTick fetches cells through those numbers with NewRow on row
// ticks and runs TickEffects on the others. Both leave positions, steps and volumes in Channels
// for the mixer. Song, Channels and EngineState are shared with the timer, so StartEngine,
// StopMusic and FreeModule change them under the audio lock. A start goes through StopMusic first,
// then card reset, tables, song reset, prefilled ring and timer.
ModuleRecord Module;
Array1<ChannelState, 8> Channels;
SongStateRecord Song;
// 0 is stopped, 1 is started, and 3 means the song ran out with no valid restart position;
// SongTick does nothing from 3 upward.
std::uint8_t EngineState = 0;
// Holds the bare pointer given to Fail, so it must point at text that outlives the call, such as a
// literal.
const char* ModuleError = "";

// One row per finetune nibble, one column per note, and periods fall along each row, which
// NoteAtOrBelow depends on. Rows 8 to 15 are the flat tunings and begin about a note lower: column
// 12 is 428 in row 0 but 453 in row 8. SetPortaTarget has to allow for that shift.
const std::uint16_t PeriodTable[16][48] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360,
     339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143,
     135, 127, 120, 113, 107, 101, 95,  90,  85,  80,  75,  71,  67,  63,  60,  56},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450, 425, 401, 379, 357,
     337, 318, 300, 284, 268, 253, 239, 225, 213, 201, 189, 179, 169, 159, 150, 142,
     134, 126, 119, 113, 106, 100, 94,  89,  84,  79,  75,  71,  67,  63,  59,  56},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376, 355,
     335, 316, 298, 282, 266, 251, 237, 224, 211, 199, 188, 177, 167, 158, 149, 141,
     133, 125, 118, 112, 105, 99,  94,  88,  83,  79,  74,  70,  66,  62,  59,  56},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373, 352,
     332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148, 140,
     132, 125, 118, 111, 104, 99,  93,  88,  83,  78,  74,  70,  66,  62,  59,  55},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441, 416, 392, 370, 350,
     330, 312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147, 139,
     131, 124, 117, 110, 104, 98,  92,  87,  82,  78,  73,  69,  65,  62,  58,  55},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368, 347,
     328, 309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146, 138,
     130, 123, 116, 109, 103, 97,  92,  87,  82,  77,  73,  69,  65,  61,  58,  54},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365, 345,
     325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145, 137,
     129, 122, 115, 109, 102, 96,  91,  86,  81,  77,  72,  68,  64,  61,  57,  54},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363, 342,
     323, 305, 288, 272, 256, 242, 228, 216, 204, 192, 181, 171, 161, 152, 144, 136,
     128, 121, 114, 108, 102, 96,  90,  85,  80,  76,  72,  68,  64,  60,  57,  54},
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 504, 480, 453, 428, 404, 381,
     360, 339, 320, 302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151,
     143, 135, 127, 120, 113, 107, 101, 95,  90,  85,  80,  75,  71,  67,  63,  60},
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477, 450, 425, 401, 379,
     357, 337, 318, 300, 284, 268, 253, 238, 225, 212, 200, 189, 179, 169, 159, 150,
     142, 134, 126, 119, 112, 106, 100, 94,  89,  84,  79,  75,  71,  67,  63,  59},
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447, 422, 398, 376,
     355, 335, 316, 298, 282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149,
     141, 133, 125, 118, 111, 105, 99,  94,  88,  83,  79,  74,  70,  66,  62,  59},
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444, 419, 395, 373,
     352, 332, 314, 296, 280, 264, 249, 235, 222, 209, 198, 187, 176, 166, 157, 148,
     140, 132, 125, 118, 111, 104, 99,  93,  88,  83,  78,  74,  70,  66,  62,  59},
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467, 441, 416, 392, 370,
     350, 330, 312, 294, 278, 262, 247, 233, 220, 208, 196, 185, 175, 165, 156, 147,
     139, 131, 123, 117, 110, 104, 98,  92,  87,  82,  78,  73,  69,  65,  61,  58},
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437, 413, 390, 368,
     347, 338, 309, 292, 276, 260, 245, 232, 219, 206, 195, 184, 174, 164, 155, 146,
     138, 130, 123, 116, 109, 103, 97,  92,  87,  82,  77,  73,  69,  65,  61,  58},
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434, 410, 387, 365,
     345, 325, 307, 290, 274, 258, 244, 230, 217, 205, 193, 183, 172, 163, 154, 145,
     137, 129, 122, 115, 108, 102, 96,  91,  86,  81,  77,  72,  68,  64,  61,  57},
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431, 407, 384, 363,
     342, 323, 305, 288, 272, 256, 242, 228, 216, 203, 192, 181, 171, 161, 152, 144,
     136, 128, 121, 114, 108, 101, 96,  90,  85,  80,  76,  72,  68,  64,  60,  57},
};

// Half a sine wave, peaking at 255 in entry 16. The other half comes from the sign of the position
// byte in Vibrato and Tremolo.
const std::uint8_t VibratoTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                       224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                       212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace {

// Limits for the slide effects, equal to entries 35 and 0 of the untuned row. Notes themselves may
// start outside them, since they are taken straight from the table.
constexpr std::uint16_t LowestPeriod = 113;
constexpr std::uint16_t HighestPeriod = 856;

// Reads the file in order, remembering whether it ran out.
struct Reader {
    std::FILE* File;
    // Stays set once the end is hit. Reads after that give 0, so a parser can read a whole section
    // and test this once at its end.
    bool Short = false;
    std::uint8_t Byte() {
        const int c = std::fgetc(File);
        if (c == EOF) {
            Short = true;
            return 0;
        }
        return static_cast<std::uint8_t>(c);
    }
    std::uint16_t Word() { // high byte first
        // The high byte needs its own statement: within one expression the two Byte calls could
        // run in either order.
        const std::uint16_t hi = Byte();
        return static_cast<std::uint16_t>(hi << 8 | Byte());
    }
    void Skip(int n) {
        while (n-- > 0) Byte();
    }
};

// Leaves Module empty and returns false so that a loader can return its result directly. Closing
// the file stays with the caller.
bool Fail(const char* why) {
    ModuleError = why;
    Module = ModuleRecord{};
    return false;
}

// Masks the finetune and clamps the note, so no argument can index outside the table.
std::uint16_t PeriodOf(const ChannelState& ch, int note) {
    return PeriodTable[ch.Finetune & 15][std::clamp(note, 0, 47)];
}

void SetStep(ChannelState& ch, std::uint16_t period) {
    ch.Step = StepFromPeriod(period);
}

// Starts the channel's current instrument at the pitch in Period, which must already be set. Bits
// 0x04 and 0x40 of WaveControl choose whether the vibrato and tremolo waves restart with the note
// or carry on.
void StartNote(ChannelState& ch) {
    if (ch.WaveControl & 0x04) ch.VibratoPosition = 0;
    if (ch.WaveControl & 0x40) ch.TremoloPosition = 0;
    ch.Position = ch.SampleStart;
    ch.Fraction = 0;
    // The end of the whole sample, even for a looping instrument. This replaces the LoopEnd that
    // TakeInstrument may have put here just before.
    ch.End = ch.SampleStart + ch.SampleLength;
    ch.Sounding = ch.SampleLength > 0;
    ch.NoteDelayed = false;
    SetStep(ch, ch.Period);
}

// Restarts the sample but, unlike StartNote, leaves the step, the wave positions and a pending
// delayed note alone.
void Retrigger(ChannelState& ch) {
    ch.Position = ch.SampleStart;
    ch.Fraction = 0;
    ch.End = ch.SampleStart + ch.SampleLength;
    ch.Sounding = ch.SampleLength > 0;
}

// Copies the instrument into the channel without starting it, so a row with an instrument but no
// note changes volume and loop under the sound in progress. The number must be 1 to 31; NewRow
// checks it.
void TakeInstrument(ChannelState& ch, int number) {
    const Instrument& in = Module.Instruments[number];
    ch.SampleStart = in.Start;
    ch.SampleLength = in.Length;
    ch.InstrumentLoopStart = in.LoopStart;
    ch.InstrumentLoopLength = in.LoopLength;
    ch.Finetune = in.Finetune;
    ch.DefaultVolume = in.Volume;
    ch.BaseVolume = ch.CurrentVolume = in.Volume;
    // The sound playing now takes the new loop at once, as the old tracker did.
    if (in.HasLoop()) {
        ch.HasLoop = true;
        ch.LoopStart = in.Start + in.LoopStart;
        ch.LoopEnd = in.Start + in.LoopStart + in.LoopLength;
        ch.End = ch.LoopEnd;
    } else {
        ch.HasLoop = false;
    }
}

// Takes a raw period, because the loader leaves cells with effects 3 and 5 unconverted. A target
// equal to the current period is stored as 0, which means no slide is pending.
void SetPortaTarget(ChannelState& ch, std::uint16_t raw) {
    int i = NoteAtOrBelow(ch.Finetune, raw);
    if (i > 47) i = 47;
    // Rows 8 to 15 sit one column later. Raw 428 with finetune 8 is found at column 13; stepping
    // back gives column 12, period 453, the same pitch a plain note 12 gets with that finetune.
    if ((ch.Finetune & 15) >= 8 && i > 0) --i;
    const std::uint16_t target = PeriodOf(ch, i);
    if (target > ch.Period) {
        ch.PortaTarget = target;
        ch.PortaDirection = 0;
    } else if (target < ch.Period) {
        ch.PortaTarget = target;
        ch.PortaDirection = 1;
    } else {
        ch.PortaTarget = 0;
    }
}

// Raising the pitch means lowering the period, so the amount is subtracted and the result held at
// LowestPeriod.
void SlideUp(ChannelState& ch, int amount) {
    ch.Period = static_cast<std::uint16_t>(std::max<int>(ch.Period - amount, LowestPeriod));
    SetStep(ch, ch.Period);
}

void SlideDown(ChannelState& ch, int amount) {
    ch.Period = static_cast<std::uint16_t>(std::min<int>(ch.Period + amount, HighestPeriod));
    SetStep(ch, ch.Period);
}

// Moves Period toward PortaTarget by PortaSpeed and stops exactly on it. From 428 toward 381 at
// speed 20 it goes 408, 388, then 381, since 368 would pass the target. Clearing the target ends
// the slide, and later calls return at once.
void TonePortamento(ChannelState& ch) {
    if (ch.PortaTarget == 0) return;
    if (ch.PortaDirection == 0) {
        const int p = ch.Period + ch.PortaSpeed;
        if (p >= ch.PortaTarget) {
            ch.Period = ch.PortaTarget;
            ch.PortaTarget = 0;
        } else {
            ch.Period = static_cast<std::uint16_t>(p);
        }
    } else {
        const int p = ch.Period - ch.PortaSpeed;
        if (p <= ch.PortaTarget) {
            ch.Period = ch.PortaTarget;
            ch.PortaTarget = 0;
        } else {
            ch.Period = static_cast<std::uint16_t>(p);
        }
    }
    // With glissando on, only the step is rounded to a table note. Period keeps the exact value,
    // otherwise small slide speeds would be lost to rounding.
    std::uint16_t sounding = ch.Period;
    if (ch.Glissando) sounding = PeriodOf(ch, std::min(NoteAtOrBelow(ch.Finetune, ch.Period), 47));
    SetStep(ch, sounding);
}

// Gives the wave's size, 0 to 255, for a position byte whose top bit marks the second half. Four
// position units make one table entry, so position 64 reads entry 16. Shapes 2 and 3 are both a
// constant 255, a square wave once the caller applies the sign.
int Wave(std::uint8_t control, std::uint8_t position) {
    const int index = (position >> 2) & 31;
    switch (control & 3) {
    case 0: return VibratoTable[index];
    case 1: return static_cast<std::int8_t>(position) >= 0 ? index * 8 : 255 - index * 8;
    default: return 255;
    }
}

// Bends only the step; Period stays as the centre, so a later SetStep from Period removes the
// bend. At depth 4 the peak is 255 * 4 / 128 = 7 period units. The position byte wraps by itself:
// speed 4 adds 16 a tick, one cycle in 16 ticks.
void Vibrato(ChannelState& ch) {
    const int delta = Wave(ch.WaveControl, ch.VibratoPosition) * ch.VibratoDepth / 128;
    const int sounding =
        static_cast<std::int8_t>(ch.VibratoPosition) >= 0 ? ch.Period + delta : ch.Period - delta;
    SetStep(ch, static_cast<std::uint16_t>(std::max(sounding, 0)));
    ch.VibratoPosition = static_cast<std::uint8_t>(ch.VibratoPosition + 4 * ch.VibratoSpeed);
}

// Works like Vibrato on the volume, dividing by 64, so depth 4 swings by up to 15. BaseVolume is
// the centre and is not changed; the first half of the wave lowers the volume.
void Tremolo(ChannelState& ch) {
    const int delta =
        Wave(static_cast<std::uint8_t>(ch.WaveControl >> 4), ch.TremoloPosition) * ch.TremoloDepth / 64;
    const int v =
        static_cast<std::int8_t>(ch.TremoloPosition) >= 0 ? ch.BaseVolume - delta : ch.BaseVolume + delta;
    ch.CurrentVolume = static_cast<std::uint8_t>(std::clamp(v, 0, 64));
    ch.TremoloPosition = static_cast<std::uint8_t>(ch.TremoloPosition + 4 * ch.TremoloSpeed);
}

// The high nibble slides up and wins if both are set; otherwise the low nibble slides down.
// Copying the base to CurrentVolume also drops any tremolo offset, even for a parameter of 0.
void VolumeSlide(ChannelState& ch, std::uint8_t param) {
    const int x = param >> 4, y = param & 15;
    if (x)
        ch.BaseVolume = static_cast<std::uint8_t>(std::min(ch.BaseVolume + x, 64));
    else
        ch.BaseVolume = static_cast<std::uint8_t>(std::max(ch.BaseVolume - y, 0));
    ch.CurrentVolume = ch.BaseVolume;
}

// A zero nibble keeps the earlier value, so speed and depth can be changed separately.
void RememberNibbles(std::uint8_t param, std::uint8_t& speed, std::uint8_t& depth) {
    if (param >> 4) speed = param >> 4;
    if (param & 15) depth = param & 15;
}

// Cycles through the note, the note plus the high nibble and the note plus the low nibble. With
// period 428 (column 12) and parameter 0x47 the periods are 428, 339 (column 16) and 285 (column
// 19). Only the step changes.
void Arpeggio(ChannelState& ch) {
    const int phase = Song.Tick % 3;
    if (phase == 0) {
        SetStep(ch, ch.Period);
        return;
    }
    const int i = NoteAtOrBelow(ch.Finetune, ch.Period);
    if (i > 47) return; // below the whole row: the step stays
    const int up = phase == 1 ? ch.Param >> 4 : ch.Param & 15;
    SetStep(ch, PeriodOf(ch, std::min(i + up, 47)));
}

// Runs on the ticks between rows and on the repeats of a pattern delay, where Tick is 0. RowEffect
// also calls it for E9 and EC, so that their tick 0 case is handled on the row itself.
void TickEffects(ChannelState& ch) {
    const std::uint8_t p = ch.Param;
    switch (ch.Effect) {
    case 0x0:
        if (p) Arpeggio(ch);
        break;
    case 0x1: SlideUp(ch, p & Song.FineSlideMask); break;
    case 0x2: SlideDown(ch, p & Song.FineSlideMask); break;
    case 0x3:
        if (p) ch.PortaSpeed = p;
        TonePortamento(ch);
        break;
    case 0x4:
        RememberNibbles(p, ch.VibratoSpeed, ch.VibratoDepth);
        Vibrato(ch);
        break;
    case 0x5:
        TonePortamento(ch);
        VolumeSlide(ch, p);
        break;
    case 0x6:
        Vibrato(ch);
        VolumeSlide(ch, p);
        break;
    case 0x7:
        RememberNibbles(p, ch.TremoloSpeed, ch.TremoloDepth);
        Tremolo(ch);
        break;
    case 0xA: VolumeSlide(ch, p); break;
    case 0xE: {
        const int x = p & 15;
        switch (p >> 4) {
        case 0x9:
            // Testing x first avoids a division by zero. With x = 3 and speed 6 the sample
            // restarts on ticks 0 and 3.
            if (x && Song.Tick % x == 0) Retrigger(ch);
            break;
        case 0xC:
            if (Song.Tick == x) ch.BaseVolume = ch.CurrentVolume = 0;
            break;
        case 0xD:
            // StartNote clears NoteDelayed, so a pattern delay that passes tick x again does not
            // start the note twice.
            if (Song.Tick == x && ch.NoteDelayed) StartNote(ch);
            break;
        default: break;
        }
        break;
    }
    default: break;
    }
}

// The part of an effect that belongs to the row's first tick, called by NewRow after the note is
// set up. The cases that only call SetStep put the pitch back to Period, undoing what arpeggio,
// vibrato or glissando left in the step.
void RowEffect(ChannelState& ch) {
    const std::uint8_t p = ch.Param;
    switch (ch.Effect) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x5:
    case 0x6:
    case 0x8:
    case 0xA: SetStep(ch, ch.Period); break;
    case 0x4:
        RememberNibbles(p, ch.VibratoSpeed, ch.VibratoDepth);
        SetStep(ch, ch.Period);
        break;
    case 0x7:
        RememberNibbles(p, ch.TremoloSpeed, ch.TremoloDepth);
        SetStep(ch, ch.Period);
        break;
    case 0x9: {
        // A parameter of 0 reuses the last offset. Offsets count 256 samples, so 0x12 starts 4608
        // samples in; one at or past End silences the channel.
        if (p) ch.OffsetMemory = p;
        const std::uint32_t at = ch.SampleStart + ch.OffsetMemory * 256u;
        if (at < ch.End)
            ch.Position = at;
        else
            ch.Sounding = false;
        break;
    }
    case 0xB:
        // One less than the target, because SongTick adds 1 when it sees BreakFlag. For p = 0 this
        // wraps to 255, which the increment and mask turn into 0.
        Song.Position = static_cast<std::uint8_t>(p - 1);
        Song.BreakRow = 0;
        Song.BreakFlag = true;
        break;
    case 0xC: ch.BaseVolume = ch.CurrentVolume = std::min<std::uint8_t>(p, 64); break;
    case 0xD: {
        // The parameter is two decimal digits, not hex: 0x32 means row 32. A result above 63 falls
        // back to row 0.
        const int row = 10 * (p >> 4) + (p & 15);
        Song.BreakRow = static_cast<std::uint8_t>(row > 63 ? 0 : row);
        Song.BreakFlag = true;
        break;
    }
    case 0xE: {
        const int x = p & 15;
        switch (p >> 4) {
        case 0x1:
            // The high nibble of p is the sub-effect number, so it must be masked off: 0x12 slides
            // by 2. The mask goes back to 0xFF afterwards because TickEffects applies it to the
            // ordinary slides, which use the full byte.
            Song.FineSlideMask = 0x0F;
            SlideUp(ch, p & Song.FineSlideMask);
            Song.FineSlideMask = 0xFF;
            break;
        case 0x2:
            Song.FineSlideMask = 0x0F;
            SlideDown(ch, p & Song.FineSlideMask);
            Song.FineSlideMask = 0xFF;
            break;
        case 0x3: ch.Glissando = static_cast<std::uint8_t>(x); break;
        case 0x4: ch.WaveControl = static_cast<std::uint8_t>((ch.WaveControl & 0xF0) | x); break;
        case 0x5: ch.Finetune = static_cast<std::uint8_t>(x); break;
        case 0x6:
            if (x == 0) {
                ch.LoopRow = Song.Row;
            } else {
                bool jump;
                // A count of 0 means no loop is running. E63 stores 3 and jumps, then jumps again
                // at 2 and 1 and falls through at 0, so the section plays four times. Count and
                // start row are kept per channel.
                if (ch.LoopCount == 0) {
                    ch.LoopCount = static_cast<std::uint8_t>(x);
                    jump = true;
                } else {
                    --ch.LoopCount;
                    jump = ch.LoopCount != 0;
                }
                if (jump) {
                    Song.JumpFlag = true;
                    Song.JumpRow = ch.LoopRow;
                }
            }
            break;
        case 0x7: ch.WaveControl = static_cast<std::uint8_t>((ch.WaveControl & 0x0F) | x << 4); break;
        case 0x9:
        case 0xC: TickEffects(ch); break;
        case 0xA:
            ch.BaseVolume = ch.CurrentVolume = static_cast<std::uint8_t>(std::min(ch.BaseVolume + x, 64));
            break;
        case 0xB:
            ch.BaseVolume = ch.CurrentVolume = static_cast<std::uint8_t>(std::max(ch.BaseVolume - x, 0));
            break;
        case 0xE:
            // Counts the fetching row too: EE2 stores 3, SongTick takes it to 2 at once, and two
            // more row ticks run effects only before the row moves on, three row lengths in all.
            // The first delay set on a row wins over those in later channels.
            if (Song.PatternDelay == 0) Song.PatternDelay = static_cast<std::uint8_t>(x + 1);
            break;
        default: break;
        }
        break;
    }
    case 0xF:
        if (p == 0) break;
        // Values below 32 set ticks per row, the rest set the tempo; 0 is ignored.
        if (p < 32) {
            Song.Speed = p;
            Song.Tick = 0;
        } else {
            SetTempo(p);
        }
        break;
    default: break;
    }
}

// Order matters here. The instrument is taken first because it sets finetune and volume, then the
// note uses them, and RowEffect comes last so that a set volume or sample offset overrides what
// the instrument and StartNote wrote.
void NewRow(int c) {
    ChannelState& ch = Channels[c];
    const int track = Module.PositionTracks[Song.Position & 127][c];
    const NoteCell cell = Module.TrackStore[static_cast<std::size_t>(track) * TrackRows + (Song.Row & 63)];
    // The cell is unpacked as LoadModuleFile packed it: note in bits 0 to 11, effect in 12 to 15,
    // instrument in 16 to 23, parameter in 24 to 31.
    const std::uint16_t note = cell & 0x0FFF;
    const std::uint8_t sample = static_cast<std::uint8_t>(cell >> 16);
    ch.Note = note;
    ch.Effect = static_cast<std::uint8_t>((cell >> 12) & 15);
    ch.Param = static_cast<std::uint8_t>(cell >> 24);
    // Drops a delayed note whose tick was not reached, as happens when its delay is not less than
    // Speed.
    ch.NoteDelayed = false;
    // Only 31 instruments exist; a larger number from a damaged file takes none.
    if (sample >= 1 && sample <= 31) TakeInstrument(ch, sample);
    if (note != 0) {
        const bool extended = ch.Effect == 0xE;
        const int sub = ch.Param >> 4, x = ch.Param & 15;
        // Must come before PeriodOf so that this row's note already uses the new tuning. RowEffect
        // sets the same value again, which also covers rows without a note.
        if (extended && sub == 0x5) ch.Finetune = static_cast<std::uint8_t>(x);
        if (ch.Effect == 3 || ch.Effect == 5) {
            SetPortaTarget(ch, note);
        } else {
            // Undoes the loader's 2 * column + 1: note 25 is column 12. The odd form keeps column
            // 0 apart from 0, which means no note.
            ch.Period = PeriodOf(ch, (note - 1) / 2);
            if (extended && sub == 0xD && x != 0) {
                // The old sound runs out (a looping one goes on) and the note starts at tick x.
                if (ch.Sounding && ch.End > 0) ch.Position = std::max(ch.Position, ch.End - 1);
                ch.NoteDelayed = true;
            } else {
                StartNote(ch);
            }
        }
    }
    RowEffect(ch);
}

} // namespace

// Inversely proportional to the period, so half the period gives twice the step. At rate 22222
// period 428 gives 41236 / 428 = 96. Period 0 gives step 0 rather than a division by zero, and
// results too large for 16 bits are capped. Output.Rate must be set and nonzero.
std::uint16_t StepFromPeriod(std::uint16_t period) {
    if (period == 0) return 0;
    const std::uint32_t step = (916362240u / Output.Rate) / period;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(step, 0xFFFF));
}

// Finds the first column whose period is not above the given one: in row 0 both 428 and 430 give
// column 12. Periods above the row give 0, and those below its last entry give 48, which is no
// valid column, so callers must check or clamp it.
int NoteAtOrBelow(int finetune, std::uint16_t period) {
    const std::uint16_t* row = PeriodTable[finetune & 15];
    for (int i = 0; i < 48; ++i)
        if (row[i] <= period) return i;
    return 48;
}

// Song.Tempo keeps the value as given, but the timing uses it held to 76 to 202, which is 30 to 80
// ticks a second. Tempo 125 gives 50. The division drops fractions, so 126 also plays at 50.
void SetTempo(std::uint8_t tempo) {
    Song.Tempo = tempo;
    const std::uint32_t perSecond = 2u * std::clamp<std::uint32_t>(tempo, 76, 202) / 5;
    // ticks per second * 2^32 / 1024
    TickStep = perSecond << 22;
}

// SetTempo has to follow the clearing of Song, since it writes Song.Tempo. Callers need the audio
// lock once the timer is running.
void ResetSong() {
    Song = SongStateRecord{};
    SetTempo(125);
    TickAccumulator = 0;
    for (auto& ch : Channels) ch = ChannelState{};
}

// One step of the song: effects between rows, a row fetch when Tick reaches Speed, then the move
// to the next row or position. Row is advanced in the same tick that fetches it, so for the rest
// of that row Song.Row already names the next one.
void SongTick() {
    if (EngineState >= 3 || !Module.Loaded) return;
    const int n = Module.ChannelCount;
    bool advanceRow = true;
    if (++Song.Tick < Song.Speed) {
        for (int c = 1; c <= n; ++c) TickEffects(Channels[c]);
        advanceRow = false;
    } else {
        Song.Tick = 0;
        if (Song.PatternDelay > 0) {
            for (int c = 1; c <= n; ++c) TickEffects(Channels[c]);
        } else {
            ++Song.Fetches;
            // Saved before NewRow runs, because a jump effect rewrites Song.Position and Row moves
            // on below.
            Song.FetchedPosition = Song.Position;
            Song.FetchedRow = Song.Row;
            for (int c = 1; c <= n; ++c) NewRow(c);
        }
    }
    if (advanceRow) {
        // A pattern delay holds the row while it counts down; its notes are not fetched again.
        if (Song.PatternDelay > 0) --Song.PatternDelay;
        if (Song.PatternDelay == 0) ++Song.Row;
        if (Song.JumpFlag) {
            Song.Row = Song.JumpRow;
            Song.JumpFlag = false;
        }
    }
    if (Song.Row >= 64 || Song.BreakFlag) {
        Song.Row = Song.BreakRow;
        Song.BreakRow = 0;
        Song.BreakFlag = false;
        // Adding 1 here is what completes the position jump in RowEffect. The mask keeps the
        // position within the 128 order entries.
        Song.Position = static_cast<std::uint8_t>((Song.Position + 1) & 127);
        if (Song.Position >= Module.SongLength) {
            ++Song.Wraps;
            // A restart position inside the song loops it. Otherwise state 3 stops later ticks.
            // Speed and tempo return to their defaults in both cases.
            if (Module.Restart < Module.SongLength) {
                Song.Position = Module.Restart;
            } else {
                EngineState = 3;
                Song.Position = 0;
            }
            Song.Speed = 6;
            Song.Tick = 0;
            SetTempo(125);
            TickAccumulator = 0;
        }
    }
}

// Parses strictly in file order into a local record and moves it into Module only when complete.
// On failure Module is left empty; the previous song is not kept. It takes no lock, so playback
// must already be stopped, as LoadModule ensures. Each return after the open has to close the
// file.
bool LoadModuleFile(const char* path) {
    Module = ModuleRecord{};
    ModuleError = "";
    std::string why;
    std::FILE* f = OpenSoundFile(path, &why);
    if (!f) {
        machine::ReportDataFile(path ? path : "", why);
        return Fail("cannot open");
    }
    Reader in{f};
    ModuleRecord m;
    in.Skip(20);
    std::uint32_t units = 0; // sixteen-byte units handed out so far
    for (auto& inst : m.Instruments) {
        in.Skip(22);
        const std::uint16_t words = in.Word();
        inst.Length = words < 2 ? 0 : words * 2u; // kept in 32 bits: 128 KB samples stay whole
        // Finetune is a nibble and volume at most 64; larger values would index past the tables.
        inst.Finetune = in.Byte() & 15;
        inst.Volume = std::min<std::uint8_t>(in.Byte(), 64);
        inst.LoopStart = in.Word() * 2u;
        inst.LoopLength = in.Word() * 2u;
        // A loop never reaches past the instrument's own bytes.
        if (inst.LoopStart >= inst.Length)
            inst.LoopLength = 0;
        else
            inst.LoopLength = std::min(inst.LoopLength, inst.Length - inst.LoopStart);
        if (!inst.HasLoop()) inst.LoopStart = inst.LoopLength = 0;
        // Start is an offset into SampleBlock, where the instruments lie one after another on
        // 16-byte boundaries.
        inst.Start = units * 16;
        // Always rounds past the end, leaving 1 to 16 zero bytes after the sample: length 32 takes
        // 3 units, 48 bytes.
        if (inst.Length != 0) units += inst.Length / 16 + 1;
    }
    m.SongLength = in.Byte();
    m.Restart = in.Byte();
    std::uint8_t order[128];
    int patterns = 0;
    for (auto& o : order) {
        o = in.Byte();
        // Takes the highest number in all 128 entries, not just the first SongLength. The pattern
        // data comes before the samples, so a count that is too low would read patterns as sound.
        // It also ensures that each position gets its tracks.
        patterns = std::max(patterns, o + 1);
    }
    char sig[4];
    for (auto& s : sig) s = static_cast<char>(in.Byte());
    if (in.Short) {
        std::fclose(f);
        return Fail("file ends early");
    }
    if (!std::memcmp(sig, "M.K.", 4) || !std::memcmp(sig, "FLT4", 4))
        m.ChannelCount = 4;
    else if (!std::memcmp(sig, "8CHN", 4) || !std::memcmp(sig, "FLT8", 4))
        m.ChannelCount = 8;
    else {
        std::fclose(f);
        return Fail("not a module");
    }
    const int channels = m.ChannelCount;
    std::vector<NoteCell> pattern(static_cast<std::size_t>(channels) * TrackRows);
    for (int pat = 0; pat < patterns; ++pat) {
        for (int row = 0; row < TrackRows; ++row) {
            for (int c = 0; c < channels; ++c) {
                // Separate declarators are evaluated left to right, so the four bytes are read in
                // file order.
                const std::uint8_t b0 = in.Byte(), b1 = in.Byte(), b2 = in.Byte(), b3 = in.Byte();
                const std::uint8_t sample = static_cast<std::uint8_t>((b0 & 0xF0) | (b2 >> 4));
                const std::uint8_t effect = b2 & 15;
                // Notes become table columns using the untuned row, so 428 is stored as 25 and the
                // finetune is applied at play time. Effects 3 and 5 keep the raw period for
                // SetPortaTarget.
                std::uint16_t note = static_cast<std::uint16_t>((b0 & 15) << 8 | b1);
                if (effect != 3 && effect != 5 && note != 0)
                    note = static_cast<std::uint16_t>(2 * std::min(NoteAtOrBelow(0, note), 47) + 1);
                // The file stores rows across all channels; here each channel's rows are laid side
                // by side so that a track can be compared and copied as one block.
                pattern[static_cast<std::size_t>(c) * TrackRows + row] = static_cast<NoteCell>(
                    note | effect << 12 | sample << 16 | static_cast<NoteCell>(b3) << 24);
            }
        }
        if (in.Short) {
            std::fclose(f);
            return Fail("file ends early");
        }
        std::uint8_t numbers[8] = {};
        for (int c = 0; c < channels; ++c) {
            const NoteCell* cells = &pattern[static_cast<std::size_t>(c) * TrackRows];
            // Each track is compared in full with those already stored, and a match reuses its
            // number. Repeated or empty tracks therefore cost no extra space.
            int found = -1;
            for (int t = 0; t < m.TrackCount() && found < 0; ++t)
                if (!std::memcmp(&m.TrackStore[static_cast<std::size_t>(t) * TrackRows], cells,
                                 TrackRows * sizeof(NoteCell)))
                    found = t;
            if (found < 0) {
                // Track numbers are bytes: a 256th distinct track cannot be named.
                if (m.TrackCount() >= MaxTracks) {
                    std::fclose(f);
                    return Fail("more than 255 distinct tracks");
                }
                found = m.TrackCount();
                m.TrackStore.insert(m.TrackStore.end(), cells, cells + TrackRows);
            }
            numbers[c] = static_cast<std::uint8_t>(found);
        }
        for (int pos = 0; pos < 128; ++pos)
            if (order[pos] == pat)
                for (int c = 0; c < channels; ++c) m.PositionTracks[pos][c + 1] = numbers[c];
    }
    m.TrackStore.shrink_to_fit();
    // The instruments' bytes; what the file lacks stays silent.
    m.SampleBlock.assign(static_cast<std::size_t>(units) * 16, 0);
    for (auto& inst : m.Instruments) {
        // Samples follow in instrument order, so nothing may be skipped. Once the file runs out,
        // the remaining bytes keep the zeros set above, and the module still loads.
        for (std::uint32_t i = 0; i < inst.Length && !in.Short; ++i) {
            const std::uint8_t b = in.Byte();
            if (!in.Short) m.SampleBlock[inst.Start + i] = static_cast<std::int8_t>(b);
        }
    }
    if (in.Short) machine::ReportDataFile(path, "is short: its instruments end early");
    std::fclose(f);
    m.Loaded = true;
    Module = std::move(m);
    return true;
}

bool LoadModule(const char* name) {
    // A new module replaces the old one; the old one must not be playing meanwhile.
    StopMusic();
    FreeModule();
    if (LoadModuleFile(name)) return true;
    // The open failure was already reported by LoadModuleFile. The text must match the one passed
    // to Fail there, or the file is reported twice.
    if (std::string(ModuleError) != "cannot open")
        machine::ReportDataFile(name ? name : "", std::string("cannot be loaded: ") + ModuleError);
    return false;
}

namespace {

// The card, the ring and the timer, with whatever module is loaded (none: silence that the
// effects are mixed into).
bool StartEngine() {
    // Comes before the guard because ResetCard must not be called with the audio lock held. If it
    // fails, the timer is not started and EngineState is unchanged.
    if (!ResetCard()) return false;
    {
        machine::AudioGuard guard;
        BuildVolumeTables();
        // The rate has to be settled before the first SongTick, since StepFromPeriod divides by
        // it.
        ComputeOutputConstants(EffectiveRate(SoundConfig.OutputRate), SoundConfig.CardKind != 1);
        ResetSong();
        WritePosition = 0;
        // 0x80 is the midpoint of unsigned 8-bit sound, so the unfilled part of the ring is
        // silent.
        std::memset(OutputRing, 0x80, sizeof OutputRing);
        // Mixes three ticks ahead so that the card has sound to play before the timer first fires.
        for (int i = 0; i < 3; ++i) {
            SongTick();
            MixChunk();
        }
        EngineState = 1;
    }
    // Started last and outside the lock, when the state it works on is complete.
    machine::AudioTimerStart(MusicTimer);
    return true;
}

} // namespace

bool StartMusic() {
    StopMusic();
    if (!Module.Loaded) return false;
    return StartEngine();
}

// Differs from StartMusic in not requiring a module. A loaded one would play as well, because both
// start the same engine.
bool StartEffects() {
    StopMusic();
    return StartEngine();
}

// Must be called without the audio lock, which it takes itself and releases before waiting.
// Clearing EngineState also lifts the ended state 3.
void StopMusic() {
    {
        machine::AudioGuard guard;
        EngineState = 0;
    }
    // Neither waits may hold the lock: the timer and the card's callback take it.
    machine::AudioTimerStop();
    SilenceCard();
}

// Playback stops before the record is cleared, and the channels are reset with it because their
// sample offsets refer to the freed SampleBlock.
void FreeModule() {
    StopMusic();
    machine::AudioGuard guard;
    Module = ModuleRecord{};
    for (auto& ch : Channels) ch = ChannelState{};
}
