// "music.dat": the game's theme, composed here as a 4-channel "M.K." module. A minor, drums on
// channel 1, bass on 2, the lead on 3 and an arpeggiated chord (or a slow pad) on 4. Intro,
// two verses, a chorus, a slower breakdown, a bridge with a double-time fill, the chorus again
// and an outro that fades; it loops back past the intro.
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "sounds.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double NaturalRate = 8363.0; // a sample's own rate at note C-2

// Amiga periods of notes C-1 .. B-3 (finetune 0).
constexpr int Periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                             428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                             214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

enum InstrumentNumber { Bass = 1, Lead = 2, Arp = 3, Kick = 4, Snare = 5, Hat = 6, Pad = 7 };

struct Cell {
    int Note = -1; // index into Periods, -1 none
    int Sample = 0;
    int Effect = 0;
    int Param = 0;
};
using Pattern = std::array<std::array<Cell, 4>, 64>;

// "C-2", "G#1": note name to index 0..35.
int N(const std::string& name) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; ++k)
        if (name.compare(0, 2, names[k]) == 0) return k + 12 * (name[2] - '1');
    return -1;
}

struct Chord {
    const char* Root; // in octave 1
    bool Minor;
};

void Put(Pattern& p, int row, int ch, int note, int sample, int effect = 0, int param = 0) {
    Cell& c = p[row][ch];
    c.Note = note;
    c.Sample = sample;
    c.Effect = effect;
    c.Param = param;
}

void Fx(Pattern& p, int row, int ch, int effect, int param) {
    p[row][ch].Effect = effect;
    p[row][ch].Param = param;
}

// Channel 1. style 0: full beat; 1: hats only (soft); 2: beat without the fourth bar.
void Drums(Pattern& p, int style, bool fill) {
    const int c2 = N("C-2");
    for (int bar = 0; bar < 4; ++bar) {
        const int b = bar * 16;
        if (style == 2 && bar == 3) break;
        if (style == 1) {
            for (int r = 0; r < 16; r += 4) Put(p, b + r + 2, 0, c2, Hat, 0xC, 0x10);
            continue;
        }
        Put(p, b + 0, 0, c2, Kick);
        Put(p, b + 2, 0, c2, Hat, 0xC, 0x18);
        Put(p, b + 4, 0, c2, Snare);
        Put(p, b + 6, 0, c2, Hat, 0xC, 0x18);
        Put(p, b + 8, 0, c2, Kick);
        Put(p, b + 10, 0, c2, Kick, 0xC, 0x30);
        Put(p, b + 12, 0, c2, Snare);
        Put(p, b + 14, 0, c2, Hat, 0xC, 0x14);
        Put(p, b + 15, 0, c2, Hat, 0xC, 0x0C);
    }
    if (fill) {
        // A snare roll rising in volume over the last bar.
        for (int r = 48; r < 64; ++r) Put(p, r, 0, c2, Snare, 0xC, 0x10 + (r - 48) * 3);
    }
}

// Channel 2: pumping eighths on the chord root, an octave jump, a glide into the next bar.
void BassLine(Pattern& p, const Chord (&chords)[4], int style) {
    for (int bar = 0; bar < 4; ++bar) {
        const int root = N(chords[bar].Root);
        const int b = bar * 16;
        if (style == 1) { // breakdown: one long note per bar, fading
            Put(p, b, 1, root, Bass, 0xC, 0x30);
            for (int r = 8; r < 16; ++r) Fx(p, b + r, 1, 0xA, 0x01);
            continue;
        }
        const int pattern[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        for (int k = 0; k < 8; ++k) Put(p, b + 2 * k, 1, root + pattern[k], Bass);
        if (bar < 3) {
            // Glide from the last eighth into the next bar's root.
            const int next = N(chords[bar + 1].Root);
            Put(p, b + 15, 1, next, 0, 0x3, 0x18);
        } else {
            Fx(p, b + 14, 1, 0x1, 0x04); // a short rising blip to close the phrase
        }
    }
}

// Channel 4: the chord as a fast arpeggio on every beat.
void ArpChords(Pattern& p, const Chord (&chords)[4], int from = 0) {
    for (int bar = from; bar < 4; ++bar) {
        const int root = N(chords[bar].Root) + 12;
        const int arp = chords[bar].Minor ? 0x37 : 0x47;
        for (int r = 0; r < 16; ++r) {
            if (r % 4 == 0)
                Put(p, bar * 16 + r, 3, root, Arp, 0x0, arp);
            else
                Fx(p, bar * 16 + r, 3, r % 4 == 3 ? 0xA : 0x0, r % 4 == 3 ? 0x02 : arp);
        }
    }
}

// Channel 4 in the breakdown: the chord's third held, with a slow vibrato.
void PadChords(Pattern& p, const Chord (&chords)[4]) {
    for (int bar = 0; bar < 4; ++bar) {
        const int third = N(chords[bar].Root) + 12 + (chords[bar].Minor ? 3 : 4);
        Put(p, bar * 16, 3, third, Pad);
        for (int r = 4; r < 16; ++r) Fx(p, bar * 16 + r, 3, 0x4, r == 4 ? 0x23 : 0x00);
    }
}

// Channel 3, the lead: "E-3:4 A-2:2 ..." with suffixes v (vibrato), ~ (glide into it),
// f (fade) and "r:n" for a rest.
void Melody(Pattern& p, const std::string& text, int startRow = 0) {
    std::istringstream in(text);
    std::string token;
    int row = startRow;
    while (in >> token && row < 64) {
        if (token == "|") continue;
        const auto colon = token.find(':');
        const std::string name = token.substr(0, colon);
        std::string rest = token.substr(colon + 1);
        bool vibrato = false, glide = false, fade = false;
        while (!rest.empty() && !std::isdigit(static_cast<unsigned char>(rest.back()))) {
            const char f = rest.back();
            rest.pop_back();
            vibrato |= f == 'v';
            glide |= f == '~';
            fade |= f == 'f';
        }
        const int length = std::stoi(rest);
        if (name == "r") {
            // Let the last note die away over the rest.
            for (int r = 0; r < length && row + r < 64; ++r) Fx(p, row + r, 2, 0xA, 0x04);
        } else {
            const int note = N(name);
            if (glide)
                Put(p, row, 2, note, 0, 0x3, 0x0C);
            else
                Put(p, row, 2, note, Lead);
            for (int r = 1; r < length && row + r < 64; ++r) {
                if (glide && r == 1)
                    Fx(p, row + r, 2, 0x3, 0x00);
                else if (vibrato && r >= 2)
                    Fx(p, row + r, 2, 0x4, r == 2 ? 0x46 : 0x00);
                else if (fade)
                    Fx(p, row + r, 2, 0xA, 0x01);
                else if (r >= 2)
                    Fx(p, row + r, 2, 0xA, 0x01);
            }
        }
        row += length;
    }
}

// The instruments, each made at its natural rate (note C-2 plays it as made).
struct Sample {
    const char* Name;
    std::vector<std::int8_t> Bytes;
    int Volume;
    int LoopStart = 0, LoopLength = 0; // bytes; 0 length: no loop
};

std::int8_t S8(double v) {
    return static_cast<std::int8_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 127.0));
}

// A looped single-cycle voice: `cycles` of a period of `n` samples, the last `loopCycles` looped.
Sample Looped(const char* name, int n, int cycles, int loopCycles, int volume,
              double (*wave)(double, double)) {
    Sample s{name, {}, volume};
    const int total = n * cycles;
    for (int i = 0; i < total; ++i) {
        const double phase = static_cast<double>(i % n) / n;
        const double age = static_cast<double>(i) / total; // 0 at the attack, towards 1
        s.Bytes.push_back(S8(wave(phase, age)));
    }
    s.LoopStart = n * (cycles - loopCycles);
    s.LoopLength = n * loopCycles;
    return s;
}

double BassWave(double ph, double age) {
    // A saw whose upper harmonics fade after the pluck.
    double v = 0;
    const double bright = 0.35 + 0.65 * std::exp(-age * 6);
    for (int h = 1; h <= 8; ++h) v += std::sin(2 * Pi * h * ph) / h * std::pow(bright, h - 1);
    return 0.7 * v;
}

double LeadWave(double ph, double age) {
    // A soft pulse of about a third duty, a little brighter at the attack.
    double v = 0;
    const double bright = 0.55 + 0.35 * std::exp(-age * 8);
    for (int h = 1; h <= 10; ++h)
        v += std::sin(Pi * h / 3.0) * std::cos(2 * Pi * h * ph) / h * std::pow(bright, h - 1);
    return 0.9 * v;
}

double ArpWave(double ph, double) {
    // Triangle with its octave: round and bell-like for fast arpeggios.
    const double tri = 1.0 - 4.0 * std::fabs(ph - 0.5);
    return 0.7 * tri + 0.25 * std::sin(4 * Pi * ph);
}

double PadWave(double ph, double) {
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2 * Pi * h * ph + h * 0.7) / (h * h * 0.5 + 0.5);
    return 0.55 * v;
}

Sample MakeKick() {
    Sample s{"kick", {}, 64};
    double phase = 0;
    for (int i = 0; i < 2600; ++i) {
        const double t = i / NaturalRate;
        phase += (48.0 + 110.0 * std::exp(-t / 0.03)) / NaturalRate;
        s.Bytes.push_back(S8(std::sin(2 * Pi * phase) * std::exp(-t / 0.12)));
    }
    return s;
}

struct Lcg {
    std::uint32_t X = 0xC0FFEEu;
    double Next() {
        X = X * 1103515245u + 12345u;
        return static_cast<double>((X >> 9) & 0x3FFF) / 8192.0 - 1.0;
    }
};

Sample MakeSnare() {
    Sample s{"snare", {}, 50};
    Lcg n;
    for (int i = 0; i < 2400; ++i) {
        const double t = i / NaturalRate;
        const double body = std::sin(2 * Pi * 185 * t) * std::exp(-t / 0.04);
        s.Bytes.push_back(S8(0.5 * body + 0.7 * n.Next() * std::exp(-t / 0.07)));
    }
    return s;
}

Sample MakeHat() {
    Sample s{"hat", {}, 40};
    Lcg n;
    double last = 0;
    for (int i = 0; i < 700; ++i) {
        const double t = i / NaturalRate;
        const double x = n.Next();
        s.Bytes.push_back(S8((x - last) * 0.6 * std::exp(-t / 0.015))); // crude high-pass
        last = x;
    }
    return s;
}

void PutBE16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

std::vector<std::uint8_t> ComposeMusic() {
    std::vector<Sample> samples;
    samples.push_back(Looped("bass", 64, 40, 8, 48, BassWave));
    samples.push_back(Looped("lead", 32, 96, 16, 40, LeadWave));
    samples.push_back(Looped("arp", 32, 16, 16, 26, ArpWave));
    samples.push_back(MakeKick());
    samples.push_back(MakeSnare());
    samples.push_back(MakeHat());
    samples.push_back(Looped("pad", 64, 16, 16, 30, PadWave));
    // The arpeggio wave loops whole from its start.
    samples[2].LoopStart = 0;
    samples[6].LoopStart = 0;

    const Chord verse[4] = {{"A-1", true}, {"F-1", false}, {"C-1", false}, {"G-1", false}};
    const Chord chorus[4] = {{"F-1", false}, {"G-1", false}, {"E-1", true}, {"A-1", true}};
    const Chord breakdown[4] = {{"D-1", true}, {"A-1", true}, {"F-1", false}, {"E-1", false}};
    const Chord bridge[4] = {{"D-1", true}, {"G-1", false}, {"C-1", false}, {"E-1", false}};
    const Chord outro[4] = {{"A-1", true}, {"F-1", false}, {"G-1", false}, {"A-1", true}};

    std::vector<Pattern> patterns;
    auto fresh = [&]() -> Pattern& {
        patterns.emplace_back();
        return patterns.back();
    };
    // Every pattern the song may start or loop on sets speed and tempo on its first row.
    auto head = [](Pattern& p, int speed, int tempo) {
        Fx(p, 0, 1, 0xF, speed);
        if (p[0][3].Note < 0 && p[0][3].Effect == 0)
            Fx(p, 0, 3, 0xF, tempo);
        else
            Fx(p, 1, 1, 0xF, tempo);
    };

    const std::string verseA = "E-3:4 A-2:2 C-3:2 E-3:4 D-3:2 C-3:2 | F-3:6 E-3:2 C-3:4 A-2:4 | "
                               "G-2:4 C-3:2 E-3:2 G-3:4 F-3:2 E-3:2 | D-3:8v B-2:4 r:4";
    const std::string verseB = "E-3:4 A-2:2 C-3:2 E-3:4 G-3:2 A-3:2 | A-3:6~ G-3:2 F-3:4 E-3:4 | "
                               "D-3:4 E-3:2 F-3:2 E-3:4 D-3:2 C-3:2 | B-2:4 C-3:2 D-3:2 E-3:8v";
    const std::string chorusA = "A-3:2 G-3:2 F-3:4 C-3:4 F-3:4 | G-3:2 F-3:2 D-3:4 B-2:4 D-3:4 | "
                                "E-3:6 D-3:2 B-2:4 G-2:4 | A-2:12v r:4";
    const std::string chorusB = "C-3:2 D-3:2 F-3:4 A-3:6 G-3:2 | G-3:4 F-3:2 G-3:2 B-3:4~ A-3:2 G-3:2 | "
                                "G-3:6 F-3:2 E-3:4 B-2:4 | A-2:4 C-3:4 E-3:8v";

    { // 0: intro, drums and bass; a falling kick opens it
        Pattern& p = fresh();
        Drums(p, 0, false);
        BassLine(p, verse, 0);
        Fx(p, 0, 0, 0x2, 0x06);
        head(p, 6, 125);
    }
    { // 1: intro with the arpeggio and a pick-up
        Pattern& p = fresh();
        Drums(p, 0, true);
        BassLine(p, verse, 0);
        ArpChords(p, verse);
        Melody(p, "G#2:2 A-2:2 B-2:2 D-3:2", 56);
        head(p, 6, 125);
    }
    for (const std::string* m : {&verseA, &verseB}) { // 2, 3: verse
        Pattern& p = fresh();
        Drums(p, 0, m == &verseB);
        BassLine(p, verse, 0);
        ArpChords(p, verse);
        Melody(p, *m);
        head(p, 6, 125);
    }
    for (const std::string* m : {&chorusA, &chorusB}) { // 4, 5: chorus
        Pattern& p = fresh();
        Drums(p, 0, m == &chorusB);
        BassLine(p, chorus, 0);
        ArpChords(p, chorus);
        Melody(p, *m);
        head(p, 6, 125);
    }
    { // 6: verse, the lead an octave of vibrato and glides
        Pattern& p = fresh();
        Drums(p, 2, false);
        BassLine(p, verse, 0);
        ArpChords(p, verse);
        Melody(p, "E-3:4v A-3:4~ G-3:4 E-3:4 | F-3:8v A-3:8v | G-3:4 E-3:4 C-3:4 E-3:4 | D-3:12v r:4");
        head(p, 6, 125);
    }
    { // 7, 8: breakdown, slower, soft hats, pad and a long-breathed lead
        Pattern& p = fresh();
        Drums(p, 1, false);
        BassLine(p, breakdown, 1);
        PadChords(p, breakdown);
        Melody(p, "F-3:8v E-3:8v | C-3:16v | A-2:8v C-3:8v | B-2:8v G#2:8v");
        head(p, 6, 120);
        Pattern& q = fresh();
        Drums(q, 1, true);
        BassLine(q, breakdown, 1);
        PadChords(q, breakdown);
        Melody(q, "D-3:8v F-3:8v | E-3:16v | F-3:8v A-3:8v | G#3:12v r:4");
    }
    { // 9: bridge, back in tempo, a double-time roll at its end
        Pattern& p = fresh();
        Drums(p, 0, false);
        BassLine(p, bridge, 0);
        ArpChords(p, bridge);
        Melody(p, "D-3:2 F-3:2 A-3:4 F-3:2 D-3:2 A-2:4 | B-2:2 D-3:2 G-3:4 D-3:2 B-2:2 G-2:4 | "
                  "C-3:2 E-3:2 G-3:4 E-3:2 G-3:2 C-3:4 | B-2:4 G#2:4 E-2:4 B-2:4");
        head(p, 6, 125);
        for (int r = 56; r < 64; ++r) Put(p, r, 0, N("C-2"), Snare, 0xC, 0x18 + (r - 56) * 5);
        Fx(p, 56, 1, 0xF, 3); // double time for the roll
    }
    { // 10: bridge, answered
        Pattern& p = fresh();
        Drums(p, 0, true);
        BassLine(p, bridge, 0);
        ArpChords(p, bridge);
        Melody(p, "A-3:4 F-3:4 D-3:4 F-3:4 | G-3:4 D-3:4 B-2:4 D-3:4 | E-3:4 G-3:4 C-3:4 E-3:4 | "
                  "G#3:8v B-3:4 E-3:4");
        head(p, 6, 125);
    }
    { // 11: outro, fading out on A
        Pattern& p = fresh();
        Drums(p, 2, false);
        BassLine(p, outro, 0);
        ArpChords(p, outro);
        Melody(p, "E-3:4 D-3:4 C-3:4 B-2:4 | A-2:4 C-3:4 F-3:8v | G-3:4 F-3:4 E-3:4 D-3:4 | E-3:16f");
        for (int r = 52; r < 64; ++r) {
            Fx(p, r, 1, 0xA, 0x02);
            Fx(p, r, 3, 0xA, 0x02);
        }
        head(p, 6, 125);
    }

    const int order[] = {0, 1, 2, 3, 4, 5, 2, 6, 7, 8, 9, 10, 4, 5, 2, 3, 11};
    const int songLength = static_cast<int>(sizeof order / sizeof order[0]);

    std::vector<std::uint8_t> out;
    const char title[20] = "drellvane theme";
    for (char c : title) out.push_back(static_cast<std::uint8_t>(c));
    for (int k = 0; k < 31; ++k) {
        char name[22] = {};
        const Sample* s = k < static_cast<int>(samples.size()) ? &samples[k] : nullptr;
        if (s) std::strncpy(name, s->Name, sizeof name - 1);
        for (char c : name) out.push_back(static_cast<std::uint8_t>(c));
        PutBE16(out, s ? static_cast<int>(s->Bytes.size() / 2) : 0);
        out.push_back(0); // finetune
        out.push_back(static_cast<std::uint8_t>(s ? s->Volume : 0));
        PutBE16(out, s && s->LoopLength ? s->LoopStart / 2 : 0);
        PutBE16(out, s && s->LoopLength ? s->LoopLength / 2 : 1);
    }
    out.push_back(static_cast<std::uint8_t>(songLength));
    out.push_back(2); // the loop skips the intro
    for (int k = 0; k < 128; ++k) out.push_back(static_cast<std::uint8_t>(k < songLength ? order[k] : 0));
    for (char c : {'M', '.', 'K', '.'}) out.push_back(static_cast<std::uint8_t>(c));
    for (const Pattern& p : patterns)
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                const Cell& c = p[row][ch];
                const int period = c.Note >= 0 ? Periods[c.Note] : 0;
                out.push_back(static_cast<std::uint8_t>((c.Sample & 0xF0) | (period >> 8)));
                out.push_back(static_cast<std::uint8_t>(period));
                out.push_back(static_cast<std::uint8_t>((c.Sample & 15) << 4 | (c.Effect & 15)));
                out.push_back(static_cast<std::uint8_t>(c.Param));
            }
    for (const Sample& s : samples)
        for (std::size_t i = 0; i < (s.Bytes.size() & ~std::size_t{1}); ++i)
            out.push_back(static_cast<std::uint8_t>(s.Bytes[i]));
    return out;
}
