// Scripted input: one command a line, run as the program waits, in retraces.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/files/files.h"
#include "machine/machine.h"
#include "machine/pads/detail/backend.h"
#include "machine/pc/input.h"
#include "machine/pc/video.h"

namespace machine {

namespace {

// What a command does once parsed. PauseKey comes from "press PAUSE" and FocusLost from "focus
// lost"; the other kinds have a verb of their own.
enum class Kind { Wait, Press, Down, Up, Type, Mouse, Click, Shot, Quit, Pad, PauseKey, FocusLost };

// One parsed script line. Which fields count depends on What: Wait uses A as retraces, the key
// commands A and Extended, Mouse A and B, Type and Shot Text, Pad PadLine.
struct Command {
    Kind What;
    int Line = 0;
    int A = 0, B = 0;      // count, key (make code) or position
    bool Extended = false; // key: a grey key, sent after E0
    std::string Text;      // type: the characters; shot: the file
    detail::PadScriptLine PadLine;
};

std::vector<Command> Commands;
// Index of the command to run next; it moves on only when that command is done, so a Type stays
// current through its whole text.
std::size_t Next = 0;
// Next character of the current Type command, back to 0 when the text ends.
std::size_t TypeAt = 0;
// Retrace before which no further command starts. Pending releases do not wait for it.
std::uint32_t WakeAt = 0;
// Retrace at which a command was last taken up, used to time the end of a headless run.
std::uint32_t LastAction = 0;
bool Loaded = false;
bool EndsRun = false; // headless runs: the end of the script closes the window

// A key or mouse button that goes up by itself at retrace At. With Mouse set, the key fields are
// ignored.
struct Release {
    int Make;
    bool Extended;
    bool Mouse;
    std::uint32_t At;
};
std::vector<Release> Releases;
// The position last sent by the script, which a click and its release repeat.
int MouseX = 0, MouseY = 0;
// Buttons held now; a click uses bit 0.
std::uint16_t Buttons = 0;

// The PC's key names by make code, as the key screens show them (14..83), and the others a
// script may name.
struct Name {
    const char* Text;
    int Make;
    bool Extended;
};
// Names are matched exactly, capitals included. Some keys have two names, such as RETURN and
// ENTER, or RGHT and RIGHT.
constexpr Name Names[] = {
    {"ESC", 1, false},    {"BKSP", 14, false},    {"TAB", 15, false}, {"Q", 16, false},
    {"W", 17, false},     {"E", 18, false},       {"R", 19, false},   {"T", 20, false},
    {"Y", 21, false},     {"U", 22, false},       {"I", 23, false},   {"O", 24, false},
    {"P", 25, false},     {"[", 26, false},       {"]", 27, false},   {"RETURN", 28, false},
    {"CTRL", 29, false},  {"A", 30, false},       {"S", 31, false},   {"D", 32, false},
    {"F", 33, false},     {"G", 34, false},       {"H", 35, false},   {"J", 36, false},
    {"K", 37, false},     {"L", 38, false},       {";", 39, false},   {"\"", 40, false},
    {"`", 41, false},     {"SHFT(L)", 42, false}, {"\\", 43, false},  {"Z", 44, false},
    {"X", 45, false},     {"C", 46, false},       {"V", 47, false},   {"B", 48, false},
    {"N", 49, false},     {"M", 50, false},       {",", 51, false},   {".", 52, false},
    {"/", 53, false},     {"SHFT(R)", 54, false}, {"PRT", 55, false}, {"ALT", 56, false},
    {"SPACE", 57, false}, {"CAPS", 58, false},    {"NUM", 69, false}, {"SCROLL", 70, false},
    {"HOME", 71, true},   {"UP", 72, true},       {"PGUP", 73, true}, {"-", 74, false},
    {"LEFT", 75, true},   {"CNTR", 76, false},    {"RGHT", 77, true}, {"+", 78, false},
    {"END", 79, true},    {"DOWN", 80, true},     {"PGDN", 81, true}, {"INS", 82, true},
    {"DEL", 83, true},    {"F1", 59, false},      {"F2", 60, false},  {"F3", 61, false},
    {"F4", 62, false},    {"F5", 63, false},      {"F6", 64, false},  {"F7", 65, false},
    {"F8", 66, false},    {"F9", 67, false},      {"F10", 68, false}, {"F11", 87, false},
    {"F12", 88, false},   {"1", 2, false},        {"2", 3, false},    {"3", 4, false},
    {"4", 5, false},      {"5", 6, false},        {"6", 7, false},    {"7", 8, false},
    {"8", 9, false},      {"9", 10, false},       {"0", 11, false},   {"ENTER", 28, false},
    {"RIGHT", 77, true},
};

// Accepts a name from the table or a make code of two or three digits. Names go first, so "9" is
// the 9 key (make code 10), while "10" is read as the make code and gives the same key.
bool ParseKey(const std::string& word, int& make, bool& extended) {
    for (const Name& n : Names)
        if (word == n.Text) {
            make = n.Make;
            extended = n.Extended;
            return true;
        }
    // One digit never needs this branch, as the table names all ten digit keys. The limit of three
    // keeps std::stoi in range.
    if (word.size() >= 2 && word.size() <= 3 && std::all_of(word.begin(), word.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        const int v = std::stoi(word);
        if (v >= 1 && v <= 127) {
            make = v;
            // A key given by number is never sent as a grey key; those need their names.
            extended = false;
            return true;
        }
    }
    return false;
}


// Splits at runs of white space, so the result holds no empty words.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) w.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// Turns the backslash escapes of a "type" text into control characters. A lone backslash at the
// end stays as it is.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            if (e == 'r')
                out.push_back('\r');
            else if (e == 'e')
                out.push_back(27);
            else if (e == 'b')
                out.push_back(8);
            else if (e == 'a')
                out.push_back(7);
            else if (e == 't')
                out.push_back(9);
            else if (e == '\\')
                out.push_back('\\');
            else {
                // An unknown escape keeps its backslash, so "\x" types both characters.
                out.push_back('\\');
                out.push_back(e);
            }
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The key (and shift) that types character c on a US keyboard; false if none does.
bool KeyFor(char c, int& make, bool& shift) {
    // Both tables are indexed by make code, with 0 where a key types nothing: 'a' is found in
    // Plain at 30, '!' in Shifted at 2. They must keep the same length, since one loop bound
    // serves both.
    static constexpr char Plain[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
    static constexpr char Shifted[] = "\0\033!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
    // The space bar's make code, 57, lies beyond the end of the tables.
    if (c == ' ') {
        make = 57;
        shift = false;
        return true;
    }
    for (int m = 1; m < static_cast<int>(sizeof Plain) - 1; ++m) {
        // Without the test for 0, a NUL character would match the gaps, such as the one at 29.
        // Plain is tried first, so characters found in both tables, like return, go without shift.
        if (Plain[m] == c && c != 0) {
            make = m;
            shift = false;
            return true;
        }
        if (Shifted[m] == c && c != 0) {
            make = m;
            shift = true;
            return true;
        }
    }
    return false;
}

// Types one character as key events where a key exists for it. The key goes up at the next
// retrace, through Releases.
void TypeOne(char c, std::uint32_t now) {
    int make = 0;
    bool shift = false;
    // Code 7 has no entry in the key tables, so the chord is played by hand: CTRL (29) down, G
    // (34) down and up, CTRL up, all at once.
    if (c == 7) { // Ctrl-G
        PostKey(29, true);
        PostKey(34, true);
        PostKey(34, false);
        PostKey(29, false);
        return;
    }
    if (!KeyFor(c, make, shift)) {
        // No key types this character, so it is posted as a keystroke directly, with no key going
        // down or up.
        PostKeystroke(static_cast<std::uint8_t>(c), 0);
        return;
    }
    // Shift surrounds only the key's going down; it is up again before the key itself is released.
    if (shift) PostKey(42, true);
    PostKey(static_cast<std::uint8_t>(make), true);
    if (shift) PostKey(42, false);
    Releases.push_back({make, false, false, now + 1});
}

} // namespace

namespace detail {

// Reads a decimal number in lo..hi. At most nine characters are taken, so std::stoi cannot
// overflow. `out` is also written when the number is out of range, so use it only after true.
bool ParseInt(const std::string& word, int lo, int hi, int& out) {
    // A whole word of digits with at most a leading minus: "5-3" is a bad number, not 5.
    if (word.empty() || word.size() > 9) return false;
    const std::size_t first = word[0] == '-' ? 1 : 0;
    // A minus alone is no number.
    if (first == word.size()) return false;
    for (std::size_t i = first; i < word.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
    out = std::stoi(word);
    return out >= lo && out <= hi;
}

// Parses the whole script before anything runs, so a mistake in the last line is reported at once
// with file and line number. Commands are appended as they are read; those ahead of a bad line are
// already in the list when this returns false.
bool ScriptLoad(const std::string& file, std::string& error) {
    std::string bytes, why;
    if (!ReadOutsideFile(file, ScriptFileLimit, bytes, why)) {
        error = "cannot read the input script " + file + ": " + why;
        return false;
    }
    std::istringstream in(bytes);
    // Taken once at load, so a later change of directory does not move the screenshots.
    const std::filesystem::path here = std::filesystem::current_path();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // std::getline leaves the carriage return of a CR LF line ending in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string body = line.substr(start);
        const std::size_t gap = body.find_first_of(" \t");
        const std::string verb = body.substr(0, gap);
        // Only one separator is dropped, so further spaces belong to a "type" text: two spaces
        // before "a" type a space and then "a".
        std::string rest = gap == std::string::npos ? "" : body.substr(gap + 1);
        const auto where = file + ":" + std::to_string(number) + ": ";
        Command c;
        c.Line = number;
        // Handled before comments are cut and words split, because the text may contain '#' and
        // its spaces count.
        if (verb == "type") {
            c.What = Kind::Type;
            c.Text = Unescape(rest);
            if (c.Text.empty()) {
                error = where + "type needs some text";
                return false;
            }
            Commands.push_back(c);
            continue;
        }
        // For the other commands '#' starts a comment anywhere, so a screenshot's file name can
        // hold neither '#' nor spaces.
        if (const std::size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
        const std::vector<std::string> args = Words(rest);
        // Checks the number of arguments and sets `error` itself, so callers just return false. It
        // must pass before args is indexed.
        auto want = [&](std::size_t n) {
            if (args.size() == n) return true;
            error =
                where + QuoteInput(verb) + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
            return false;
        };
        if (verb == "wait") {
            if (!want(1)) return false;
            c.What = Kind::Wait;
            if (!ParseInt(args[0], 0, 100000000, c.A)) {
                error = where + "bad number of retraces " + QuoteInput(args[0]);
                return false;
            }
        } else if (verb == "press" && args.size() == 1 && args[0] == "PAUSE") {
            c.What = Kind::PauseKey; // a key of its own: pressed and released at once
        } else if (verb == "focus") {
            if (!want(1)) return false;
            if (args[0] != "lost") {
                error = where + "focus takes \"lost\", not " + QuoteInput(args[0]);
                return false;
            }
            c.What = Kind::FocusLost;
        } else if (verb == "press" || verb == "down" || verb == "up") {
            if (!want(1)) return false;
            c.What = verb == "press" ? Kind::Press : verb == "down" ? Kind::Down : Kind::Up;
            if (!ParseKey(args[0], c.A, c.Extended)) {
                error = where + "unknown key " + QuoteInput(args[0]);
                return false;
            }
        } else if (verb == "mouse") {
            if (!want(2)) return false;
            c.What = Kind::Mouse;
            // Positions are in 640 x 400, the size of the text screen's picture, whatever mode is
            // shown.
            if (!ParseInt(args[0], 0, 639, c.A) || !ParseInt(args[1], 0, 399, c.B)) {
                error = where + "bad mouse position";
                return false;
            }
        } else if (verb == "click") {
            if (!want(0)) return false;
            c.What = Kind::Click;
        } else if (verb == "shot") {
            if (!want(1)) return false;
            c.What = Kind::Shot;
            // A relative name is taken from the directory at load; an absolute one replaces it.
            c.Text = (here / args[0]).string();
        } else if (verb == "pad") {
            c.What = Kind::Pad;
            if (!detail::ParsePadScriptLine(args, c.PadLine, error)) {
                // The pad parser leaves its message in `error`; the place in the script is put in
                // front of it.
                error = where + error;
                return false;
            }
        } else if (verb == "quit") {
            if (!want(0)) return false;
            c.What = Kind::Quit;
        } else {
            error = where + "unknown command " + QuoteInput(verb);
            return false;
        }
        Commands.push_back(c);
    }
    Loaded = true;
    return true;
}

// Runs everything due at the current retrace: first the pending releases, then commands until one
// has to wait. Releases go first so that two presses of the same key in a row arrive as down, up,
// down.
void ScriptStep() {
    const std::uint32_t now = RetraceCount();
    // Erasing moves the next entry to index i, so i advances only when an entry stays. Due
    // releases are sent in the order they were queued.
    for (std::size_t i = 0; i < Releases.size();) {
        if (Releases[i].At <= now) {
            if (Releases[i].Mouse) {
                // Clears bit 0 alone.
                Buttons &= static_cast<std::uint16_t>(~1u);
                PostMouse(MouseX, MouseY, Buttons);
            } else {
                PostKey(static_cast<std::uint8_t>(Releases[i].Make), false, Releases[i].Extended);
            }
            Releases.erase(Releases.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    // Commands that leave WakeAt alone follow each other within one call, so several "down" lines
    // make a chord in the same retrace.
    while (Next < Commands.size() && now >= WakeAt) {
        const Command& c = Commands[Next];
        LastAction = now;
        switch (c.What) {
        case Kind::Wait:
            // At retrace 500, "wait 70" holds the next command until 570; "wait 0" lets it run at
            // once.
            WakeAt = now + static_cast<std::uint32_t>(c.A);
            ++Next;
            break;
        case Kind::Press:
            PostKey(static_cast<std::uint8_t>(c.A), true, c.Extended);
            // Down at retrace 500 means up at 501, and the next command starts no sooner than
            // that.
            Releases.push_back({c.A, c.Extended, false, now + 1});
            WakeAt = now + 1;
            ++Next;
            break;
        case Kind::Down:
        case Kind::Up:
            // Nothing is queued to release this key: it stays down until the script says "up".
            PostKey(static_cast<std::uint8_t>(c.A), c.What == Kind::Down, c.Extended);
            ++Next;
            break;
        case Kind::Type:
            // One character a retrace, and only while the keystroke queue has room, so a long
            // text is not lost to a full buffer.
            if (KeyboardQueueCount() >= 14) return;
            TypeOne(c.Text[TypeAt], now);
            WakeAt = now + 1;
            // The command is done after its last character; TypeAt must be back at 0 for the next
            // text.
            if (++TypeAt >= c.Text.size()) {
                TypeAt = 0;
                ++Next;
            }
            break;
        case Kind::Mouse:
            MouseX = c.A;
            MouseY = c.B;
            PostMouse(MouseX, MouseY, Buttons);
            ++Next;
            break;
        case Kind::Click:
            // Clicks at the last scripted position, or at 0, 0 if no "mouse" command came before.
            Buttons |= 1;
            PostMouse(MouseX, MouseY, Buttons);
            Releases.push_back({0, false, true, now + 1});
            WakeAt = now + 1;
            ++Next;
            break;
        case Kind::Shot:
            TakeInEvents();
            // A failed write is only reported; the script carries on.
            if (!WriteScreenshot(c.Text))
                std::fprintf(stderr, "drellvane: cannot write %s\n", c.Text.c_str());
            ++Next;
            break;
        case Kind::Pad:
            detail::PadScript(c.PadLine);
            ++Next;
            break;
        case Kind::PauseKey:
            PostPauseKey();
            // The key is pressed and released in one go, so nothing is queued, but the next
            // command still waits a retrace.
            WakeAt = now + 1;
            ++Next;
            break;
        case Kind::FocusLost:
            NoteFocusLost();
            ++Next;
            break;
        case Kind::Quit:
            RequestClose();
            // Next moves on before the return, so a further call does not ask to close again for
            // this command.
            ++Next;
            return;
        }
    }
    // Headless, the end of the script is the end of the run: once its last command is done (a
    // closing wait included) and the last keystroke has been taken (or ten retraces have
    // passed) the window "closes".
    if (EndsRun && Next >= Commands.size() && Releases.empty()) {
        // A closing "wait 70" taken up at 500 gives max(501, 570) = 570, so the run ends there if
        // the queue is empty and at 579 if it is not. After a closing press at 500 the bounds are
        // 501 and 510.
        const std::uint32_t done = std::max(LastAction + 1, WakeAt);
        if (now >= done && (KeyboardQueueCount() == 0 || now >= done + 9)) RequestClose();
    }
}

// True once every command has been taken up, and also with no script at all. A release or the
// closing wait may still be pending then.
bool ScriptFinished() {
    return Next >= Commands.size();
}

// With this on, even a script without commands closes the window, at the first step from retrace 1
// on that finds the keystroke queue empty.
void ScriptEndsRun(bool on) {
    EndsRun = on;
}

} // namespace detail

} // namespace machine
