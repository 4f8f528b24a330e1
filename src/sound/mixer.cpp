// The card, the output ring and the mixer.
#include "sound/mixer.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "machine/pc/audio.h"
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

// Volume table k (k >= 1) at sample s, as BuildVolumeTables writes it.
int Scaled(int s, int k) {
    return s * (k + 1) / 128;
}
bool TablesAreTheFormula = false;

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
    // The vector mixer computes the tables' values instead of looking them up; it may only
    // while they are this very formula.
    TablesAreTheFormula = true;
    for (int k = 1; k < 64; ++k)
        for (int u = 0; u < 256; ++u)
            TablesAreTheFormula =
                TablesAreTheFormula && VolumeTables[k][u] == Scaled(static_cast<std::int8_t>(u), k);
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

namespace {

// `count` samples of one channel from 8.8 position `pos`, all before the sound's end: the
// inner loop carries no end test, and its four forms (first channel or not, interpolated or
// not) are chosen once per run rather than per sample.
// `next[at]` is the byte that follows `bytes[at]` in the sound (bytes + 1, but for an unrolled
// loop).
template <bool First, bool Interpolated>
void MixRun(const std::int8_t* bytes, const std::int8_t* next, const std::int8_t* table, std::uint64_t& pos,
            std::uint32_t step, std::int8_t* out, std::uint32_t count) {
    std::uint64_t p = pos;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t at = static_cast<std::uint32_t>(p >> 8);
        int v = bytes[at];
        if constexpr (Interpolated) {
            const int s1 = next[at];
            const int fraction = static_cast<int>(p & 0xFF);
            v = v + ((((s1 >> 1) - (v >> 1)) * (fraction >> 1)) >> 6);
        }
        const std::int8_t o = table[static_cast<std::uint8_t>(v)];
        if constexpr (First)
            out[j] = o;
        else
            out[j] = AddSaturated(out[j], o);
        p += step;
    }
    pos = p;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen interpolated samples at a time (a sample played slower than the output rate, step
// below 1), exactly as MixRun computes them: sixteen such samples lie within seventeen bytes,
// so one byte shuffle fetches them all, and the volume table's value is computed rather than
// looked up. `bytes` and `next` may be read below `readable`. Returns how many samples it did
// (a multiple of 16); MixRun does the rest.
__attribute__((target("ssse3"))) std::uint32_t
MixInterpolatedBlocks(const std::int8_t* bytes, const std::int8_t* next, std::uint32_t readable, int k,
                      std::uint64_t& pos, std::uint32_t step, std::int8_t* out, std::uint32_t count,
                      bool first) {
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i stepv = _mm_set1_epi16(static_cast<short>(step));
    const __m128i eight = _mm_set1_epi16(static_cast<short>(8 * step));
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i volume = _mm_set1_epi16(static_cast<short>(k + 1));
    const __m128i round = _mm_set1_epi16(127);
    const auto widen = [](__m128i bytesLow) {
        return _mm_srai_epi16(_mm_unpacklo_epi8(bytesLow, bytesLow), 8);
    };
    std::uint64_t p = pos;
    std::uint32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const std::uint64_t base = p >> 8;
        if (base + 16 > readable) break; // the two loads below read bytes base .. base + 15
        // Offsets (8.8) of the sixteen samples from `base`: at most 255 + 15 * 255.
        const __m128i r0 =
            _mm_add_epi16(_mm_set1_epi16(static_cast<short>(p & 0xFF)), _mm_mullo_epi16(lanes, stepv));
        const __m128i r1 = _mm_add_epi16(r0, eight);
        const __m128i index = _mm_packus_epi16(_mm_srli_epi16(r0, 8), _mm_srli_epi16(r1, 8));
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + base));
        const __m128i s0 = _mm_shuffle_epi8(w0, index);
        const __m128i s1 = _mm_shuffle_epi8(w1, index);
        __m128i o[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a = widen(h ? _mm_srli_si128(s0, 8) : s0);
            const __m128i b = widen(h ? _mm_srli_si128(s1, 8) : s1);
            const __m128i f = _mm_srli_epi16(_mm_and_si128(h ? r1 : r0, low), 1);
            const __m128i d = _mm_sub_epi16(_mm_srai_epi16(b, 1), _mm_srai_epi16(a, 1));
            __m128i v = _mm_add_epi16(a, _mm_srai_epi16(_mm_mullo_epi16(d, f), 6));
            v = _mm_srai_epi16(_mm_slli_epi16(v, 8), 8); // as the table's byte index
            const __m128i m = _mm_mullo_epi16(v, volume);
            // m / 128, truncated towards zero
            o[h] = _mm_srai_epi16(_mm_add_epi16(m, _mm_and_si128(_mm_srai_epi16(m, 15), round)), 7);
        }
        const __m128i mixed = _mm_packs_epi16(o[0], o[1]);
        __m128i* to = reinterpret_cast<__m128i*>(out + j);
        _mm_storeu_si128(to, first ? mixed : _mm_adds_epi8(_mm_loadu_si128(to), mixed));
        p += 16 * static_cast<std::uint64_t>(step);
    }
    pos = p;
    return j;
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

// Whole runs up to `count` samples from `pos` (all before the sound's end), the fastest way the
// machine and the volume allow.
void MixRuns(const std::int8_t* bytes, const std::int8_t* next, std::uint32_t readable, int k,
             std::uint64_t& pos, std::uint32_t step, std::int8_t* out, std::uint32_t count, bool first) {
    const bool interpolated = (step >> 8) == 0;
#if defined(__x86_64__) || defined(__i386__)
    if (interpolated && k != 0 && TablesAreTheFormula && HaveSsse3()) {
        const std::uint32_t done =
            MixInterpolatedBlocks(bytes, next, readable, k, pos, step, out, count, first);
        out += done;
        count -= done;
    }
#else
    (void)readable;
#endif
    const std::int8_t* table = VolumeTables[k];
    if (first)
        interpolated ? MixRun<true, true>(bytes, next, table, pos, step, out, count)
                     : MixRun<true, false>(bytes, next, table, pos, step, out, count);
    else
        interpolated ? MixRun<false, true>(bytes, next, table, pos, step, out, count)
                     : MixRun<false, false>(bytes, next, table, pos, step, out, count);
}

// A loop of a few bytes played slower than the output rate would be mixed in runs of a few
// samples, one per turn, costing more than the samples themselves. Such a step never jumps
// the loop's last byte, so every turn is the same `Length` bytes: laid out turn after turn,
// `Here[i]` the byte of the turn and `Next[i]` the one after it in the sound (for the turn's
// last byte, the byte at the loop's end), hundreds of samples go in one run.
constexpr std::uint32_t ShortLoop = 128; // longer turns are runs long enough as they are
constexpr std::uint32_t UnrolledSpan = 512;
constexpr std::uint32_t UnrolledBytes = UnrolledSpan + ShortLoop + 16; // 16: a block's loads

struct UnrolledLoop {
    std::uint32_t Length = 0; // bytes of a turn
    std::uint32_t Span = 0;   // whole turns laid out, at least UnrolledSpan bytes
    std::int8_t Source[ShortLoop + 1];
    std::int8_t Here[UnrolledBytes];
    std::int8_t Next[UnrolledBytes];
};
UnrolledLoop Unrolled[8];
unsigned NextUnrolled = 0;

// The layout of the turn of `length` bytes at `turn` (its byte `length` being the one at the
// loop's end), made once and kept while channels play it.
const UnrolledLoop& Unroll(const std::int8_t* turn, std::uint32_t length) {
    for (const UnrolledLoop& u : Unrolled)
        if (u.Length == length && std::memcmp(u.Source, turn, length + 1) == 0) return u;
    UnrolledLoop& u = Unrolled[NextUnrolled++ % 8];
    u.Length = length;
    u.Span = (UnrolledSpan + length - 1) / length * length;
    std::memcpy(u.Source, turn, length + 1);
    for (std::uint32_t i = 0, j = 0; i < u.Span + 16; ++i, j = j + 1 == length ? 0 : j + 1) {
        u.Here[i] = turn[j];
        u.Next[i] = turn[j + 1];
    }
    return u;
}

// Mixes `n` samples of a channel inside a short loop (see UnrolledLoop), its position at least
// the loop's start and before its last byte, its step below 1 and not 0.
void MixShortLoop(ChannelState& ch, const std::int8_t* bytes, int k, std::int8_t* out, std::uint32_t n,
                  bool first) {
    const std::uint32_t length = ch.End - 1 - ch.LoopStart;
    const UnrolledLoop& u = Unroll(bytes + ch.LoopStart, length);
    const std::uint32_t step = ch.Step;
    const std::uint64_t turn = static_cast<std::uint64_t>(length) << 8;
    const std::uint64_t span = static_cast<std::uint64_t>(u.Span) << 8;
    std::uint64_t q = (static_cast<std::uint64_t>(ch.Position - ch.LoopStart) << 8) | ch.Fraction;
    for (std::uint32_t i = 0; i < n;) {
        if (q >= span) q -= span;
        const std::uint32_t count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(n - i, (span - q + step - 1) / step));
        MixRuns(u.Here, u.Next, UnrolledBytes, k, q, step, out + i, count, first);
        i += count;
    }
    // As sample by sample: the position after the last sample mixed, in the turn it was in (the
    // loop's last byte, not yet taken back to the start, when that is where it went).
    q = (q - step) % turn + step;
    ch.Position = ch.LoopStart + static_cast<std::uint32_t>(q >> 8);
    ch.Fraction = static_cast<std::uint8_t>(q);
}

} // namespace

void MixChannel(ChannelState& ch, std::int8_t* out, std::uint32_t n, bool first) {
    std::uint32_t i = 0;
    if (ch.Sounding && !Module.SampleBlock.empty()) {
        const int k = (ch.CurrentVolume * MusicLevel) / 256 & 63;
        const std::int8_t* bytes = Module.SampleBlock.data();
        const std::uint32_t blockEnd = static_cast<std::uint32_t>(Module.SampleBlock.size());
        // Ends and loops are kept within the block, so the byte after the position exists.
        if (ch.End > blockEnd) ch.End = blockEnd;
        const std::uint32_t step = ch.Step;
        // Only a sample played slower than the output rate is interpolated.
        const bool interpolated = (step >> 8) == 0;
        while (i < n) {
            if (ch.Position + 1 >= ch.End) {
                if (ch.HasLoop && ch.LoopEnd <= blockEnd && ch.LoopStart + 1 < ch.LoopEnd) {
                    ch.End = ch.LoopEnd;
                    ch.Position = ch.LoopStart;
                } else {
                    ch.Sounding = false;
                    break;
                }
            }
            if (interpolated && step != 0 && ch.HasLoop && ch.End == ch.LoopEnd &&
                ch.Position >= ch.LoopStart && ch.End - 1 - ch.LoopStart <= ShortLoop) {
                MixShortLoop(ch, bytes, k, out + i, n - i, first);
                return;
            }
            // The samples before the position reaches end - 1, in one run.
            std::uint64_t pos = (static_cast<std::uint64_t>(ch.Position) << 8) | ch.Fraction;
            const std::uint64_t limit = static_cast<std::uint64_t>(ch.End - 1) << 8;
            std::uint32_t count = n - i;
            if (step != 0)
                count = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(count, (limit - pos + step - 1) / step));
            MixRuns(bytes, bytes + 1, blockEnd - 1, k, pos, step, out + i, count, first);
            ch.Position = static_cast<std::uint32_t>(pos >> 8);
            ch.Fraction = static_cast<std::uint8_t>(pos);
            i += count;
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
