// The lower half of the sound service: the card, the output ring kept ahead of the card's play
// position, and the software mixer that fills it from the music channels and effect voices on
// every song tick of the 1024 Hz music timer.
#pragma once

#include <cstdint>

// Output constants for rate R: T = R div 50 samples per 50 Hz tick; B bytes per tick (T mono,
// 2T stereo); a lead of 4B; a ring of 16T bytes (mono) or 16T - 512 (stereo).
struct OutputConstants {
    std::uint16_t Rate = 22222;
    bool Stereo = false;
    std::uint32_t T = 0, B = 0, Lead = 0, L = 0;
};
extern OutputConstants Output;

// The region the ring lives in: the ring and what a pass writes past its end.
constexpr std::uint32_t RingRegion = 8192;
extern std::uint8_t OutputRing[RingRegion];
extern std::uint32_t WritePosition;

// Table k, entry s (a signed byte by its unsigned value) = s * (k + 1) / 128, table 0 silent.
extern std::int8_t VolumeTables[64][256];
void BuildVolumeTables();

// Card rates the ring can serve; the configured rate is held within them.
constexpr std::uint16_t LowestRate = 4000;
constexpr std::uint16_t HighestRate = 25600;
std::uint16_t EffectiveRate(std::uint16_t configured);
void ComputeOutputConstants(std::uint16_t rate, bool stereo);

// Ring and table offsets in the 24 KB output block for the block's segment: the ring must not
// cross a 64 KB page of physical memory.
struct OutputLayout {
    std::uint16_t Ring, Tables;
};
OutputLayout LayoutForSegment(std::uint16_t segment);

// The card's interrupt vector and mask bit (port 21h for IRQ 0..7, A1h for 8..15).
struct IrqRoute {
    std::uint8_t Vector;
    std::uint16_t MaskPort;
    std::uint8_t MaskBit;
};
IrqRoute CardIrqRoute(std::uint8_t irq);

// DSP time constant for the older cards' rate command (40h).
std::uint8_t CardTimeConstant(std::uint16_t rate, bool stereo);

// The card's mixer register 28h (CD volume), as the service last wrote it.
extern std::uint8_t CdVolumeRegister;

// Resets the card (closes and reopens the machine's card at the output rate). False when no
// card answers. Never call with the audio lock held.
bool ResetCard();
// Closes the card.
void SilenceCard();

// Tick accumulator and step: each carry out of the 32-bit accumulator is one song tick.
extern std::uint32_t TickAccumulator;
extern std::uint32_t TickStep;

// The music timer routine (1024 times a second, audio lock held).
void MusicTimer();

// One mixing pass into the ring (audio lock held).
void MixChunk();

// Mixes n output samples of one music channel into `out` (first: write, else add).
struct ChannelState;
void MixChannel(ChannelState& ch, std::int8_t* out, std::uint32_t n, bool first);

// Signed saturating add.
inline std::int8_t AddSaturated(std::int8_t a, std::int8_t b) {
    const int s = a + b;
    return static_cast<std::int8_t>(s > 127 ? 127 : (s < -128 ? -128 : s));
}
