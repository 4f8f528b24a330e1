#include "frontend/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "battle/sprites.h"
#include "frontend/demo.h"
#include "frontend/mainmenu.h"
#include "frontend/reporter.h"
#include "frontend/startup.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/array1.h"
#include "machine/ipx.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/runerror.h"
#include "services/keyboard.h"

namespace {

enum class Arg { None, Text, Path, Number };

struct OptionRow {
    const char* Name;
    Arg Kind;
    const char* Value; // shown in --help
    const char* Help;  // nullptr: not listed
    void (*Set)(const std::string& v, long n);
};

using machine::Options;

// Every option, once: the parser and --help both read this table.
const OptionRow Table[] = {
    {"--headless", Arg::None, "", "no window or audio device; the retrace clock runs as fast as it can",
     [](const std::string&, long) { Options.Headless = true; }},
    {"--input", Arg::Path, "FILE", "scripted input: wait N, press/down/up KEY, type TEXT, mouse X Y, click, shot FILE, quit",
     [](const std::string& v, long) { Options.InputFile = v; }},
    {"--data", Arg::Text, "DIR", "change to DIR first: the data files and settings live there",
     [](const std::string& v, long) { Options.DataDir = v; }},
    {"--fullscreen", Arg::None, "", "start full screen (Alt+Enter switches)",
     [](const std::string&, long) { Options.Fullscreen = true; }},
    {"--scale", Arg::Number, "N", "window size: N times 320 x 240 (default 3)",
     [](const std::string&, long n) { Options.Scale = static_cast<int>(n); }},
    {"--screenshot", Arg::Path, "FILE", "write the visible screen as PNG at exit (F12 in the window too)",
     [](const std::string& v, long) { Options.Screenshot = v; }},
    {"--record", Arg::Path, "FILE", "record the battles played into a demo file",
     [](const std::string& v, long) { Options.Record = v; }},
    {"--playdemo", Arg::Path, "FILE", "play a recorded demo", [](const std::string& v, long) { Options.PlayDemo = v; }},
    {"--timedemo", Arg::Path, "FILE", "play a demo headless as fast as possible; print its timing and state hash",
     [](const std::string& v, long) {
         Options.TimeDemo = v;
         // Only the virtual clock runs as fast as the program can.
         Options.Headless = true;
     }},
    {"--trace", Arg::Path, "FILE", "write the battle trace (one line per object a frame)",
     [](const std::string& v, long) { Options.Trace = v; }},
    {"--warp", Arg::Number, "N", "start the one-player campaign at level N",
     [](const std::string&, long n) { Options.Warp = static_cast<int>(n); }},
    {"--audio-out", Arg::Path, "FILE", "write everything the sound card plays to a WAV file",
     [](const std::string& v, long) { Options.AudioOut = v; }},
    {"--xms-limit", Arg::Number, "KB", "extended memory of the machine (default 16384)",
     [](const std::string&, long n) { Options.XmsLimitKb = static_cast<std::uint32_t>(n); }},
    {"--ems-limit", Arg::Number, "KB", "expanded memory of the machine (default 4096)",
     [](const std::string&, long n) { Options.EmsLimitKb = static_cast<std::uint32_t>(n); }},
    {"--com1", Arg::Text, "SPEC", "what stands behind COM1: \"nullmodem port:P\", \"nullmodem server:HOST port:P\", \"direct realport:DEV\", pty, \"modem listenport:P\"",
     [](const std::string& v, long) { Options.Com[1] = v; }},
    {"--com2", Arg::Text, "SPEC", "the same for COM2", [](const std::string& v, long) { Options.Com[2] = v; }},
    {"--com3", Arg::Text, "SPEC", "the same for COM3", [](const std::string& v, long) { Options.Com[3] = v; }},
    {"--com4", Arg::Text, "SPEC", "the same for COM4", [](const std::string& v, long) { Options.Com[4] = v; }},
    {"--link-timeout", Arg::Number, "S", "a linked game whose other side is silent S seconds is lost (default 15)",
     [](const std::string&, long n) { Options.LinkTimeoutSec = static_cast<std::uint32_t>(n); }},
    {"--realtime", Arg::None, "", "headless: keep real time (60 or 70 retraces a second), for linked games",
     [](const std::string&, long) { Options.Realtime = true; }},
    {"--ipx", Arg::Text, "MODE", "the network: lan (default), lan:ADDRESS (one interface), off (no IPX driver)",
     [](const std::string& v, long) { Options.Ipx = v; }},
    {"--no-rumble", Arg::None, "", "gamepads do not rumble", [](const std::string&, long) { Options.NoRumble = true; }},
    {"--crash", Arg::Text, "KIND", nullptr, [](const std::string& v, long) { Options.Crash = v; }},
    {"--help", Arg::None, "", "show this list and end", nullptr},
    {"--version", Arg::None, "", "show the version and end", nullptr},
};

void PrintHelp() {
    std::printf("Usage: drellvane [options]\n\nThe game reads no command line; these set up the machine it runs on.\n\n");
    for (const OptionRow& r : Table) {
        if (!r.Help) continue;
        std::string left = std::string(r.Name) + (r.Value[0] ? std::string(" ") + r.Value : "");
        std::printf("  %-20s %s\n", left.c_str(), r.Help);
    }
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

} // namespace

int ParseCommandLine(int argc, char** argv, std::string& message) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string value;
        bool inlineValue = false;
        if (const auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = word.substr(eq + 1);
            word = word.substr(0, eq);
            inlineValue = true;
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& r : Table)
            if (word == r.Name) row = &r;
        if (!row) {
            message = "unknown option '" + word + "' (see --help)";
            return 2;
        }
        if (word == "--help") {
            PrintHelp();
            return 0;
        }
        if (word == "--version") {
            std::printf("drellvane 1.0.0\n");
            return 0;
        }
        if (row->Kind == Arg::None) {
            if (inlineValue) {
                message = "option " + word + " takes no value";
                return 2;
            }
            row->Set("", 0);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                message = "option " + word + " needs a value (" + row->Value + ")";
                return 2;
            }
            value = argv[++i];
        }
        long n = 0;
        if (row->Kind == Arg::Number) {
            char* end = nullptr;
            n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0 || n > 1000000000) {
                message = "option " + word + " needs a whole number, not '" + value + "'";
                return 2;
            }
            if (word == "--scale" && (n < 1 || n > 16)) {
                message = "--scale must be 1 to 16";
                return 2;
            }
        }
        if (value.empty()) {
            message = "option " + word + " needs a value (" + row->Value + ")";
            return 2;
        }
        // Files named on the command line are where the user stood, not in the data folder.
        row->Set(row->Kind == Arg::Path ? Absolute(value) : value, n);
    }
    if (!Options.Crash.empty() && Options.Crash != "segv" && Options.Crash != "fpe" && Options.Crash != "range" &&
        Options.Crash != "alloc") {
        message = "--crash takes segv, fpe, range or alloc";
        return 2;
    }
    if (!machine::IpxCheckOption(Options.Ipx, message)) return 2;
    return -1;
}

int ProgramMain(int argc, char** argv) {
    std::string message;
    const int end = ParseCommandLine(argc, argv, message);
    if (end >= 0) {
        if (!message.empty()) std::fprintf(stderr, "drellvane: %s\n", message.c_str());
        return end;
    }
    // Demo, recording and trace files are checked first, so a bad one ends the run before
    // anything is shown, like any other bad input.
    if (!StartDemoOptions(message)) {
        std::fprintf(stderr, "drellvane: %s\n", message.c_str());
        return 2;
    }
    if (!machine::MachineStart()) return 1;

    // 1. The serial and network drivers set up their tables (link layer).
    // 2. The reporter runs at every end of the program.
    machine::SetExitHook(ReportFatalError);
    // 3. From here on the held-key table is live.
    InstallKeyboardHandler();
    int exitCode = 0;
    if (!Options.TimeDemo.empty()) {
        // A measuring run: no settings are read or written, no sound, no intro.
        StartTimeDemoScreen();
        RunCommandLineGame(exitCode);
        machine::Halt(0);
    }
    // Headless, a played demo is its own input: the end of the script (or having none) must
    // not end the run before the demo has played. A start-up question that nobody answers
    // still ends it, by the machine's rule for a wait that nothing can end.
    machine::SetCloseHandler(Options.Headless && !Options.PlayDemo.empty() ? nullptr : CloseWindowRequested);
    // 4.
    StartUp();
    // A warp or a played demo instead of the menus; then back to the shell.
    if (RunCommandLineGame(exitCode)) ShutDown();
    // 5. The main menu, until Esc.
    MainMenu();
    // 6.
    ShutDown();
}
