/*
 * Turns a settings file's lines into the global Settings record and the record back into lines,
 * and builds the sound configuration text. Loading reads the whole file into memory, takes the
 * fields off one after another and stores them straight into Settings. Saving builds the complete
 * text first and hands it to ReplaceFile. Fields are known by position alone, so ReadSettingsFile
 * and SettingsText must keep the same order. LastKept remembers the text of the last successful
 * save, which lets SaveSettingsIfChanged skip needless writes.
 */
#include "frontend/program/settings_file.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "frontend/screens/textio.h"
#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

using machine::ReplaceFile;

// 37 lines of at most a few hundred characters: anything near this size is not ours.
constexpr std::uint64_t SettingsFileLimit = 1u << 20;

// One settings file held in memory and read field by field the way the old text-file
// routines did: a failed number spoils the rest of the file.
struct FieldReader {
    std::string Bytes;
    std::size_t Pos = 0;
    // Once set it stays set: Text then gives empty strings and Number gives 0, without moving Pos.
    bool Failed = false;

    bool AtEnd() const { return Pos >= Bytes.size(); }

    // Past the end of the current line (CR LF, a lone LF or a lone CR).
    void SkipLine() {
        while (!AtEnd() && Bytes[Pos] != '\r' && Bytes[Pos] != '\n') ++Pos;
        // CR is tested before LF so that the pair CR LF counts as one line end; LF CR would count
        // as two.
        if (!AtEnd() && Bytes[Pos] == '\r') ++Pos;
        if (!AtEnd() && Bytes[Pos] == '\n') ++Pos;
    }

    // Characters beyond maxLength are dropped but still passed over, so a long line doesn't spill
    // into the next field.
    std::string Text(std::size_t maxLength) {
        if (Failed) return {};
        std::string s;
        while (!AtEnd() && Bytes[Pos] != '\r' && Bytes[Pos] != '\n') {
            if (s.size() < maxLength) s.push_back(Bytes[Pos]);
            ++Pos;
        }
        SkipLine();
        return s;
    }

    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // A decimal (or "$" hexadecimal) 32-bit number; anything else fails the file.
    std::int32_t Number() {
        if (Failed) return 0;
        while (!AtEnd() && Blank(Bytes[Pos])) ++Pos;
        // Running out of input gives 0 without setting Failed, so a short file simply has zeros
        // for its remaining numbers.
        if (AtEnd()) return 0;
        std::string run;
        while (!AtEnd() && !Blank(Bytes[Pos])) run.push_back(Bytes[Pos++]);
        // Whatever follows the number on its line is ignored: "12 abc" gives 12. Since CR and LF
        // count as blanks above, empty lines before a number are skipped too.
        SkipLine();
        std::int32_t value = 0;
        if (!Parse(run, value)) {
            Failed = true;
            return 0;
        }
        return value;
    }

    // Takes an optional sign, an optional "$" and at least one digit; out is set only on success.
    // "$FFFFFFFF" gives -1, and "-2147483648" is accepted while "2147483648" is not.
    static bool Parse(const std::string& run, std::int32_t& out) {
        std::size_t i = 0;
        bool negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
        bool hex = false;
        if (i < run.size() && run[i] == '$') {
            hex = true;
            ++i;
        }
        if (i == run.size()) return false;
        std::uint64_t v = 0;
        for (; i < run.size(); ++i) {
            const char c = run[i];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            // The range check after each digit keeps v within 32 bits, so the next multiplication
            // can't overflow the 64-bit value.
            v = v * (hex ? 16 : 10) + d;
            // Hexadecimal may fill all 32 bits; decimal must fit a signed 32-bit number.
            if (hex ? v > 0xFFFFFFFFull : v > (negative ? 2147483648ull : 2147483647ull)) return false;
        }
        const std::uint32_t bits = static_cast<std::uint32_t>(v);
        // Negating as unsigned avoids signed overflow for -2147483648, whose bits are 80000000
        // hexadecimal either way.
        out = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        return true;
    }
};

// Keeps the low byte instead of rejecting large values: 300 becomes 44 and 256 becomes 0.
std::uint8_t Low8(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::int16_t Low16(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

char UpperKey() {
    char c = static_cast<char>(ReadKey());
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c;
}

// Answers can only switch a flag on; any key other than Y leaves it as the caller set it.
// ReadSettingsFile therefore assigns both flags before calling.
void AskFirstRunQuestions() {
    ConsoleWriteLine("Do you have a soundblaster compatible soundcard?(Y/N)?");
    if (UpperKey() != 'Y') return;
    ConsoleWriteLine("Do you want Sound FX?(Y/N)?");
    if (UpperKey() == 'Y') Settings.SoundEffects = true;
    ConsoleWriteLine("Do you want digital music?(Y/N)?");
    if (UpperKey() == 'Y') Settings.Music = true;
}

} // namespace

void ReadSettingsFile(const std::string& name) {
    FieldReader r;
    {
        // A file that is there but cannot be read (a folder, a device, no permission, far too
        // large) reads as empty like a missing one; only a missing one goes unmentioned.
        const std::string path = machine::ReadPath(name);
        std::string why;
        std::error_code ec;
        // The read is tried first and the file's status is looked at only after a failure.
        // symlink_status doesn't follow links, so a dangling link is reported instead of passing
        // for a missing file. A missing "config2.dat" is reported as well, since LoadSettings has
        // no further file to fall back on.
        if (!machine::ReadOutsideFile(path, SettingsFileLimit, r.Bytes, why) &&
            (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found ||
             name == "config2.dat"))
            std::fprintf(stderr, "drellvane: %s cannot be read (%s); it reads as empty\n", path.c_str(),
                         why.c_str());
    }
    SettingsRecord& s = Settings;
    s.PlayerName = r.Text(255);
    s.BaudRate = r.Number();
    s.ComPort = Low8(r.Number());
    // Both lines are held as text because the first has a third value, "UNKNOWN", besides on and
    // off. If an earlier number failed they are empty, which means off and no questions.
    const std::string effectsLine = r.Text(255);
    const std::string musicLine = r.Text(255);
    s.Volume = Low16(r.Number());
    s.GameSpeed = Low16(r.Number());
    KeyBinding& k1 = s.Keys[1];
    KeyBinding& k2 = s.Keys[2];
    k1.AntiClockwise = Low8(r.Number());
    k1.Clockwise = Low8(r.Number());
    k1.Forward = Low8(r.Number());
    k1.Fire = Low8(r.Number());
    k1.Reverse = Low8(r.Number());
    k1.Special = Low8(r.Number());
    k2.AntiClockwise = Low8(r.Number());
    k2.Clockwise = Low8(r.Number());
    k2.Forward = Low8(r.Number());
    k2.Fire = Low8(r.Number());
    // Player 2's Special comes before Reverse, the other way round from player 1; SettingsText
    // writes the same order.
    k2.Special = Low8(r.Number());
    k2.Reverse = Low8(r.Number());
    for (int i = 1; i <= 9; ++i) s.ShipName[i] = r.Text(25);
    for (int i = 1; i <= 9; ++i) s.ShipComment[i] = r.Text(40);

    s.SoundEffects = false;
    s.Music = false;
    s.SoundEffects = effectsLine == "TRUE";
    s.Music = musicLine == "TRUE";
    if (effectsLine == "UNKNOWN") AskFirstRunQuestions();
}

void LoadSettings() {
    ReadSettingsFile("config.dat");
    // The key is 0 when the file was missing or empty, or when a number up to and including this
    // key failed. The second read replaces the whole record, not just the keys.
    if (Settings.Keys[1].AntiClockwise == 0) ReadSettingsFile("config2.dat");
}

std::string SettingsText() {
    const SettingsRecord& s = Settings;
    std::string out;
    auto line = [&out](const std::string& t) {
        out += t;
        out += "\r\n";
    };
    // Taking a 32-bit value makes the byte-sized fields come out as digits, not as characters.
    auto number = [&line](std::int32_t v) { line(std::to_string(v)); };
    line(s.PlayerName);
    number(s.BaudRate);
    number(s.ComPort);
    line(s.SoundEffects ? "TRUE" : "FALSE");
    line(s.Music ? "TRUE" : "FALSE");
    number(s.Volume);
    number(s.GameSpeed);
    const KeyBinding& k1 = s.Keys[1];
    const KeyBinding& k2 = s.Keys[2];
    for (std::uint8_t k : {k1.AntiClockwise, k1.Clockwise, k1.Forward, k1.Fire, k1.Reverse, k1.Special,
                           k2.AntiClockwise, k2.Clockwise, k2.Forward, k2.Fire, k2.Special, k2.Reverse})
        number(k);
    for (int i = 1; i <= 9; ++i) line(s.ShipName[i]);
    for (int i = 1; i <= 9; ++i) line(s.ShipComment[i]);
    return out;
}

namespace {
std::string LastKept; // the settings text last saved or read back
}

bool SaveSettings() {
    const std::string path = machine::WritePath("config.dat");
    std::string why;
    const std::string text = SettingsText();
    if (ReplaceFile(path, text, why)) {
        // Updated only after success, so a failed save still counts as a change and the next
        // SaveSettingsIfChanged tries again.
        LastKept = text;
        return true;
    }
    // The old file is left as it was; the player should know this run's settings are lost.
    std::fprintf(stderr, "drellvane: %s cannot be replaced (%s); the settings of this run are not saved\n",
                 path.c_str(), why.c_str());
    return false;
}

// True also when nothing needed writing. Before the first successful save LastKept is empty and
// never matches, because even a blank record yields line ends.
bool SaveSettingsIfChanged() {
    return SettingsText() == LastKept || SaveSettings();
}

std::string SoundConfigText(std::uint16_t port, std::uint8_t irq, std::uint8_t dma) {
    char irqField[8];
    // Pads to two columns: 5 becomes " 5" and 10 stays "10".
    std::snprintf(irqField, sizeof irqField, "%2u", static_cast<unsigned>(irq));
    std::ostringstream o;
    const char* end = "\r\n";
    o << "*******************************" << end;
    o << "*     SOUND SYSTEM SOURCE     *" << end;
    o << "*     CONFIGURATION  FILE     *" << end;
    o << "*******************************" << end;
    o << end;
    o << "DEFAULT MUSIC SYSTEM = 1       (= 0 OFF, = 1 SB, = 2 SBPRO)" << end;
    o << "DEFAULT MUSIC MODE = 00        (= X0 MUSIC&FX, = X1 MUSIC, = X2 FX, = X3 OFF)" << end;
    // Printed in decimal, so the port must arrive as 220 for the file to read 220; the hexadecimal
    // value 0x220 would come out as 544.
    o << "SOUNDCARD BASE PORT = " << port << "      (= 210, 220, 230, 240, 250, 260, 270, 280)" << end;
    o << "                               (= PAS+/16: 388, 384, 38C, 288, 280, 284, 28C) " << end;
    // Without the cast the stream would write the byte as a character.
    o << "SOUNDCARD DMA NUMBER = " << static_cast<unsigned>(dma) << "       (= 0,1,3,5,6,7, SB/SBPro: 0 .. 3)"
      << end;
    o << "SOUNDCARD IRQ NUMBER = " << irqField << "      (= 02, 03, 05, 07, 10, GUS: 11)" << end;
    o << "DEFAULT SAMPLINGRATE = 22222   (= 10000 - 44100, GUS: 44100)" << end;
    o << "SYSTEM COMPATIBILITY = 0       (= 0 FOR DOS, = 1 FOR WINDOWS)" << end;
    return o.str();
}

bool WriteSoundConfig(std::uint16_t port, std::uint8_t irq, std::uint8_t dma) {
    const std::string path = machine::WritePath("ss3.cfg");
    std::string why;
    if (ReplaceFile(path, SoundConfigText(port, irq, dma), why)) return true;
    std::fprintf(stderr, "drellvane: %s cannot be replaced (%s); the old one is kept\n", path.c_str(),
                 why.c_str());
    return false;
}
