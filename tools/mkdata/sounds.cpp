// The effect samples, synthesised: each one short, distinct and recognisable for what it
// stands for in the game. 8-bit signed PCM, no header.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "mkdata.h"
#include "sounds.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// A small deterministic noise source (the same bytes on every build).
struct Noise {
    std::uint32_t State = 0x1234567u;
    double Next() {
        State = State * 1664525u + 1013904223u;
        return static_cast<double>(State >> 8) / 8388608.0 - 1.0;
    }
};

struct Synth {
    int Rate;
    std::vector<double> Out;
    explicit Synth(int rate, double seconds)
        : Rate(rate), Out(static_cast<std::size_t>(rate * seconds), 0.0) {}
    double T(std::size_t i) const { return static_cast<double>(i) / Rate; }
    double Length() const { return static_cast<double>(Out.size()) / Rate; }
};

double Env(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// The loudest an effect sample reaches, as a share of full scale. The card adds two effect
// voices a side to the music with saturation: at full scale a barrage of shots over the
// music clips hundreds of samples a second; at this level it stays loud and clean.
constexpr double EffectPeak = 0.4;

std::vector<std::uint8_t> ToBytes(const std::vector<double>& x, double gain = EffectPeak) {
    double peak = 1e-9;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<std::uint8_t> b(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Short fades at both ends so no effect starts or stops with a click.
        const double edge = std::min<double>(1.0, std::min<double>(i, x.size() - 1 - i) / 32.0);
        const double v = std::clamp(x[i] / peak * gain * edge, -1.0, 1.0);
        b[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v * 127.0)));
    }
    if (b.size() & 1) b.pop_back();
    return b;
}

// One-pole low-pass in place.
void LowPass(std::vector<double>& x, int rate, double cutoff) {
    const double a = 1.0 - std::exp(-2.0 * Pi * cutoff / rate);
    double y = 0;
    for (double& v : x) v = y += a * (v - y);
}

std::vector<std::uint8_t> Fire(int rate) {
    // A torpedo leaving its tube: a falling square-ish zap over a puff of air.
    Synth s(rate, 0.32);
    Noise n;
    double phase = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        const double f = 180.0 + 1400.0 * std::exp(-t / 0.05);
        phase += f / rate;
        const double tone = std::sin(2 * Pi * phase) + 0.4 * (std::fmod(phase, 1.0) < 0.5 ? 1 : -1);
        s.Out[i] = tone * Env(t, 0.003, 0.09) + 0.35 * n.Next() * Env(t, 0.001, 0.05);
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Explode(int rate) {
    // Filtered noise with a deep thump and crackle, dying away.
    Synth s(rate, 1.1);
    Noise n;
    std::vector<double> rumble(s.Out.size());
    for (std::size_t i = 0; i < s.Out.size(); ++i) rumble[i] = n.Next();
    LowPass(rumble, rate, 500);
    LowPass(rumble, rate, 900);
    double phase = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        phase += (40.0 + 60.0 * std::exp(-t / 0.08)) / rate;
        const double crackle = (n.Next() > 0.97 ? n.Next() : 0.0) * Env(t, 0.001, 0.25);
        s.Out[i] = 3.0 * rumble[i] * Env(t, 0.004, 0.32) +
                   0.8 * std::sin(2 * Pi * phase) * Env(t, 0.002, 0.15) + 0.6 * crackle;
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Cloak(int rate) {
    // A shimmer: detuned high partials beating, rising, with a fast tremolo.
    Synth s(rate, 0.7);
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        const double rise = 1.0 + 0.5 * t;
        double v = 0;
        const double partials[] = {880, 887, 1320, 1333, 1760, 1771};
        for (double f : partials) v += std::sin(2 * Pi * f * rise * t);
        const double tremolo = 0.6 + 0.4 * std::sin(2 * Pi * 18 * t);
        const double shape = std::sin(Pi * std::min(1.0, t / s.Length()));
        s.Out[i] = v * tremolo * shape;
    }
    return ToBytes(s.Out, 0.9 * EffectPeak);
}

std::vector<std::uint8_t> Click(int rate) {
    // A short, bright tick for menu picks and target changes.
    Synth s(rate, 0.035);
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        s.Out[i] = std::sin(2 * Pi * 2200 * t) * Env(t, 0.0005, 0.006) +
                   0.5 * std::sin(2 * Pi * 1100 * t) * Env(t, 0.0005, 0.01);
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Repair(int rate) {
    // A ratchet at work: quick metallic clanks, each a ringing pair of partials.
    Synth s(rate, 0.36);
    Noise n;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        const double local = std::fmod(t, 0.09);
        const double ring = std::sin(2 * Pi * 1500 * local) + 0.7 * std::sin(2 * Pi * 2390 * local);
        s.Out[i] = (ring + 0.6 * n.Next()) * Env(local, 0.001, 0.018);
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Field(int rate) {
    // The tractor beam's field: a low buzzing hum that wobbles.
    Synth s(rate, 0.3);
    double phase = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        phase += (110.0 + 12.0 * std::sin(2 * Pi * 9 * t)) / rate;
        const double saw = 2.0 * std::fmod(phase, 1.0) - 1.0;
        s.Out[i] = 0.7 * saw + 0.5 * std::sin(2 * Pi * 3 * phase);
    }
    LowPass(s.Out, rate, 1200);
    return ToBytes(s.Out, 0.85 * EffectPeak);
}

std::vector<std::uint8_t> Speed(int rate) {
    // A burst of thrust: a whoosh of noise whose brightness sweeps up.
    Synth s(rate, 0.3);
    Noise n;
    double y = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        const double cutoff = 300 + 5000 * t / s.Length();
        const double a = 1.0 - std::exp(-2.0 * Pi * cutoff / rate);
        y += a * (n.Next() - y);
        s.Out[i] = y * std::sin(Pi * t / s.Length());
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Engage(int rate) {
    // The engage chord: A major in a bright brassy voice, struck together.
    Synth s(rate, 0.9);
    const double notes[] = {220.0, 277.18, 329.63, 440.0};
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        double v = 0;
        for (double f : notes)
            for (int h = 1; h <= 4; ++h) v += std::sin(2 * Pi * f * h * t) / h;
        s.Out[i] = v * Env(t, 0.01, 0.35);
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Phaser(int rate) {
    // A phaser beam: a high, rasping whine with a fast frequency wobble.
    Synth s(rate, 0.22);
    double phase = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        phase += (1700.0 + 500.0 * std::sin(2 * Pi * 60 * t)) / rate;
        s.Out[i] = (std::sin(2 * Pi * phase) + 0.5 * std::sin(4 * Pi * phase + 0.3)) * Env(t, 0.004, 0.12);
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Warp(int rate) {
    // A warp jump: a sweep climbing several octaves with a phasing echo.
    Synth s(rate, 0.75);
    double a = 0, b = 0;
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        const double f = 90.0 * std::pow(24.0, t / s.Length());
        a += f / rate;
        b += f * 1.013 / rate;
        const double v = std::sin(2 * Pi * a) + std::sin(2 * Pi * b) + 0.3 * std::sin(6 * Pi * a);
        s.Out[i] = v * std::sin(Pi * std::min(1.0, t / s.Length())) * (0.6 + 0.4 * std::sin(2 * Pi * 7 * t));
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Dong(int rate) {
    // A bell struck once: inharmonic partials, the high ones dying first.
    Synth s(rate, 0.9);
    const double ratio[] = {1.0, 2.0, 2.76, 5.4, 8.93};
    const double decay[] = {0.45, 0.3, 0.22, 0.1, 0.05};
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        double v = 0;
        for (int k = 0; k < 5; ++k)
            v += std::sin(2 * Pi * 392.0 * ratio[k] * t) * Env(t, 0.002, decay[k]) / (k + 1);
        s.Out[i] = v;
    }
    return ToBytes(s.Out);
}

std::vector<std::uint8_t> Jingle(int rate) {
    // The maker's jingle: a rising four-note bell arpeggio resolving on a held chord.
    Synth s(rate, 1.4);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (std::size_t i = 0; i < s.Out.size(); ++i) {
        const double t = s.T(i);
        double v = 0;
        for (int k = 0; k < 4; ++k) {
            const double start = 0.12 * k;
            if (t < start) continue;
            const double u = t - start;
            const double hold = k == 3 ? 0.6 : 0.25;
            v += (std::sin(2 * Pi * notes[k] * u) + 0.3 * std::sin(2 * Pi * notes[k] * 2.0 * u)) *
                 Env(u, 0.004, hold);
        }
        s.Out[i] = v;
    }
    return ToBytes(s.Out);
}

} // namespace

std::vector<EffectSound> MakeEffects() {
    constexpr int R = 22222;
    return {
        {"FIRE.RAW", R, Fire(R)},   {"EXPLODE.RAW", R, Explode(R)}, {"CLOAK.RAW", R, Cloak(R)},
        {"CLICK.RAW", R, Click(R)}, {"REPAIR.RAW", R, Repair(R)},   {"FIELD.RAW", R, Field(R)},
        {"SPEED.RAW", R, Speed(R)}, {"ENGAGE.RAW", R, Engage(R)},   {"PHASER.RAW", R, Phaser(R)},
        {"WARP.RAW", R, Warp(R)},   {"DONG.RAW", R, Dong(R)},       {"qox.raw", 18222, Jingle(18222)},
    };
}

bool MakeSounds(const MkdataPaths& paths) {
    for (const auto& e : MakeEffects())
        if (!WriteFileBytes(paths.Data + "/" + e.File, e.Bytes)) return false;
    return WriteFileBytes(paths.Data + "/music.dat", ComposeMusic());
}
