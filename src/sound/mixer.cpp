// The card, the output ring and the mixer.
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>

#include "machine/audio.h"
#include "sound/modplayer.h"
#include "sound/service.h"
#include "sound/voices.h"

OutputConstants Output;
std::uint8_t OutputRing[RingRegion];
std::uint32_t WritePosition = 0;
std::int8_t VolumeTables[64][256];
std::uint8_t CdVolumeRegister = 0;
std::uint32_t TickAccumulator = 0;
std::uint32_t TickStep = 0;

namespace {

bool Busy = false;

// Scratch for one pass: one side each (mono uses the first).
std::int8_t SideA[RingRegion];
std::int8_t SideB[RingRegion];

void MixVoice(EffectVoice& v, std::int8_t* out, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n && v.Active; ++i) {
        out[i] = AddSaturated(out[i], SampleStore[v.Position]);
        const std::uint32_t fraction = v.Fraction + (v.Step & 0xFF);
        v.Fraction = static_cast<std::uint8_t>(fraction);
        const std::uint32_t whole = (v.Step >> 8) + (fraction >> 8);
        v.Position += whole;
        v.BytesLeft -= static_cast<std::int32_t>(whole);
        if (v.BytesLeft <= 0) v.Active = false;
    }
}

void MixVoices(std::initializer_list<int> voices, std::int8_t* out, std::uint32_t n) {
    if (SampleStore.empty()) {
        for (int v : voices) EffectVoices[v].Active = false;
        return;
    }
    for (int v : voices) MixVoice(EffectVoices[v], out, n);
}

} // namespace

void BuildVolumeTables() {
    for (int k = 0; k < 64; ++k)
        for (int u = 0; u < 256; ++u) {
            const int s = static_cast<std::int8_t>(u);
            VolumeTables[k][u] = k == 0 ? 0 : static_cast<std::int8_t>(s * (k + 1) / 128);
        }
}

std::uint16_t EffectiveRate(std::uint16_t configured) {
    // Below the lowest rate the ring cannot hold its lead; above the highest it would not fit
    // its 8 KB (and a rate of 0 would divide by zero).
    return std::clamp(configured, LowestRate, HighestRate);
}

void ComputeOutputConstants(std::uint16_t rate, bool stereo) {
    Output.Rate = rate;
    Output.Stereo = stereo;
    Output.T = rate / 50u;
    Output.B = stereo ? 2 * Output.T : Output.T;
    Output.Lead = 4 * Output.B;
    Output.L = stereo ? 16 * Output.T - 512 : 16 * Output.T;
}

OutputLayout LayoutForSegment(std::uint16_t segment) {
    if ((segment % 0x1000) >= 0x0E00) return OutputLayout{0x4000, 0};
    return OutputLayout{0, 0x2000};
}

IrqRoute CardIrqRoute(std::uint8_t irq) {
    if (irq < 8) return IrqRoute{static_cast<std::uint8_t>(irq + 8), 0x21, irq};
    return IrqRoute{static_cast<std::uint8_t>(irq + 0x68), 0xA1, static_cast<std::uint8_t>(irq - 8)};
}

std::uint8_t CardTimeConstant(std::uint16_t rate, bool stereo) {
    const std::uint32_t r = std::max<std::uint16_t>(rate, 1);
    return static_cast<std::uint8_t>(256 - ((1000000u / r) >> (stereo ? 1 : 0)));
}

bool ResetCard() {
    SilenceCard();
    const bool stereo = SoundConfig.CardKind != 1;
    return machine::AudioCardOpen(EffectiveRate(SoundConfig.OutputRate), stereo ? 2 : 1);
}

void SilenceCard() {
    machine::AudioCardClose();
}

void MixChannel(ChannelState& ch, std::int8_t* out, std::uint32_t n, bool first) {
    std::uint32_t i = 0;
    if (ch.Sounding && !Module.SampleBlock.empty()) {
        const std::int8_t* table = VolumeTables[(ch.CurrentVolume * MusicLevel) / 256 & 63];
        const std::int8_t* bytes = Module.SampleBlock.data();
        const std::uint32_t blockEnd = static_cast<std::uint32_t>(Module.SampleBlock.size());
        // Ends and loops are kept within the block, so the byte after the position exists.
        if (ch.End > blockEnd) ch.End = blockEnd;
        const std::uint8_t stepFraction = static_cast<std::uint8_t>(ch.Step);
        const std::uint32_t stepWhole = static_cast<std::uint32_t>(ch.Step >> 8);
        for (; i < n; ++i) {
            if (ch.Position + 1 >= ch.End) {
                if (ch.HasLoop && ch.LoopEnd <= blockEnd && ch.LoopStart + 1 < ch.LoopEnd) {
                    ch.End = ch.LoopEnd;
                    ch.Position = ch.LoopStart;
                } else {
                    ch.Sounding = false;
                    break;
                }
            }
            int v = bytes[ch.Position];
            if (stepWhole == 0) {
                const int s1 = bytes[ch.Position + 1];
                v = v + ((((s1 >> 1) - (v >> 1)) * (ch.Fraction >> 1)) >> 6);
            }
            const std::int8_t o = table[static_cast<std::uint8_t>(v)];
            out[i] = first ? o : AddSaturated(out[i], o);
            const unsigned f = ch.Fraction + stepFraction;
            ch.Fraction = static_cast<std::uint8_t>(f);
            ch.Position += stepWhole + (f >> 8);
        }
    }
    if (first)
        for (; i < n; ++i) out[i] = 0;
}

void MixChunk() {
    const int channels = Module.Loaded ? Module.ChannelCount : 0;
    if (EngineState >= 3)
        for (int c = 1; c <= 8; ++c) Channels[c].Sounding = false;
    const std::uint32_t unit = Output.Stereo ? 4 : 2;
    const std::uint32_t L = Output.L;
    if (L == 0) return;
    std::uint32_t amount;
    if (EngineState < 2) {
        amount = Output.B;
    } else {
        const std::uint32_t p = machine::AudioCardPosition() & ~1u;
        const std::uint32_t target = (p + Output.Lead) % L;
        amount = (target + L - WritePosition % L) % L;
        if (WritePosition + amount > RingRegion) amount = RingRegion - WritePosition;
    }
    amount -= amount % unit;
    if (amount == 0) return;

    std::uint8_t* ring = OutputRing + WritePosition;
    if (!Output.Stereo) {
        const std::uint32_t n = amount;
        if (channels == 0) std::memset(SideA, 0, n);
        for (int c = 1; c <= channels; ++c) MixChannel(Channels[c], SideA, n, c == 1);
        MixVoices({0, 1}, SideA, n);
        for (std::uint32_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint8_t>(SideA[i]) ^ 0x80;
    } else {
        const std::uint32_t n = amount / 2;
        if (channels == 0) {
            std::memset(SideA, 0, n);
            std::memset(SideB, 0, n);
        }
        // Channels 1, 4, 5, 8 on the first side, 2, 3, 6, 7 on the second.
        for (int c = 1; c <= channels; ++c) {
            const bool firstSide = c == 1 || c == 4 || c == 5 || c == 8;
            MixChannel(Channels[c], firstSide ? SideA : SideB, n, c == 1 || c == 2);
        }
        MixVoices({0, 1}, SideA, n);
        MixVoices({2, 3}, SideB, n);
        for (std::uint32_t i = 0; i < n; ++i) {
            ring[2 * i] = static_cast<std::uint8_t>(SideA[i]) ^ 0x80;
            ring[2 * i + 1] = static_cast<std::uint8_t>(SideB[i]) ^ 0x80;
        }
    }
    std::uint32_t end = WritePosition + amount;
    if (end > L) {
        std::memmove(OutputRing, OutputRing + L, end - L);
        end -= L;
    }
    WritePosition = end == L ? 0 : end;
    if (EngineState == 1) {
        EngineState = 2;
        machine::AudioCardStart(OutputRing, L);
    }
}

void MusicTimer() {
    if (EngineState == 0) return;
    const std::uint32_t before = TickAccumulator;
    TickAccumulator += TickStep;
    if (TickAccumulator >= before) return; // no carry
    if (Busy) return;
    Busy = true;
    SongTick();
    MixChunk();
    if (SoundMode & 2)
        EngineState = 4;
    else if (EngineState == 4)
        EngineState = 2;
    Busy = false;
}
