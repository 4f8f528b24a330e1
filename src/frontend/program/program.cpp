#include "frontend/program/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <utility>
#include <vector>

#include "battle/view/sprites.h"
#include "frontend/games/demo.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/netgame/hubgame.h"
#include "frontend/program/manpage.h"
#include "frontend/program/options_file.h"
#include "frontend/program/reporter.h"
#include "frontend/program/startup.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/hub/netoption.h"
#include "link/hub/server.h"
#include "link/serial/serialport.h"
#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "machine/ipx/ipx.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/runtime/array1.h"
#include "machine/runtime/runerror.h"
#include "machine/serial/ports.h"
#include "services/keyboard.h"

namespace {

// Path: a file where the user stood. PlayerFile: the same, except that a bare name (no folder
// in it) is a file of the player's folder when no --data is given.
// OptionalPort: a port that may follow (the next word when it is a number, or =PORT).
enum class Arg { None, Text, Path, PlayerFile, Number, OptionalPort };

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
    {"--input", Arg::Path, "FILE",
     "scripted input: wait N, press/down/up KEY, type TEXT, mouse X Y, click, shot FILE, quit",
     [](const std::string& v, long) { Options.InputFile = v; }},
    {"--data", Arg::Text, "DIR", "change to DIR first: the data files and all your files live there",
     [](const std::string& v, long) { Options.DataDir = v; }},
    {"--fullscreen", Arg::None, "", "start full screen (Alt+Enter switches)",
     [](const std::string&, long) { Options.Fullscreen = true; }},
    {"--scale", Arg::Number, "N", "window size: N times 320 x 240 (default 3)",
     [](const std::string&, long n) { Options.Scale = static_cast<int>(n); }},
    {"--screenshot", Arg::PlayerFile, "FILE",
     "write the visible screen as PNG at exit (F12 in the window too)",
     [](const std::string& v, long) { Options.Screenshot = v; }},
    {"--record", Arg::PlayerFile, "FILE", "record the battles played into a demo file",
     [](const std::string& v, long) { Options.Record = v; }},
    {"--playdemo", Arg::PlayerFile, "FILE", "play a recorded demo",
     [](const std::string& v, long) { Options.PlayDemo = v; }},
    {"--timedemo", Arg::PlayerFile, "FILE",
     "play a demo headless as fast as possible; print its timing and state hash",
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
    {"--com1", Arg::Text, "LINE",
     "what stands behind COM1: \"nullmodem port:P [bind:ADDRESS]\", \"nullmodem server:HOST port:P\", "
     "\"direct realport:DEV\", pty, \"modem listenport:P [bind:ADDRESS]\"",
     [](const std::string& v, long) { Options.Com[1] = v; }},
    {"--com2", Arg::Text, "LINE", "the same for COM2",
     [](const std::string& v, long) { Options.Com[2] = v; }},
    {"--com3", Arg::Text, "LINE", "the same for COM3",
     [](const std::string& v, long) { Options.Com[3] = v; }},
    {"--com4", Arg::Text, "LINE", "the same for COM4",
     [](const std::string& v, long) { Options.Com[4] = v; }},
    {"--link-timeout", Arg::Number, "S",
     "a linked game whose other side is silent S seconds is lost (default 15)",
     [](const std::string&, long n) { Options.LinkTimeoutSec = static_cast<std::uint32_t>(n); }},
    {"--realtime", Arg::None, "", "headless: keep real time (60 or 70 retraces a second), for linked games",
     [](const std::string&, long) { Options.Realtime = true; }},
    {"--ipx", Arg::Text, "MODE",
     "the network: lan (default), lan:ADDRESS (one interface), peers:HOST[:PORT],... (unicast to "
     "these stations, for networks without multicast), off (no IPX driver)",
     [](const std::string& v, long) { Options.Ipx = v; }},
    {"--net", Arg::Text, "MODE",
     "network games: off (default: the local network), host[:PORT] (host one over the internet, "
     "UDP port 34460 unless given), join:HOST[:PORT] (join the one at HOST)",
     [](const std::string& v, long) { Options.Net = v; }},
    {"--serve", Arg::OptionalPort, "[PORT]",
     "run only the hub of internet games (no player, no window) on UDP PORT (34460) until stopped",
     [](const std::string&, long n) {
         Options.Serve = true;
         Options.Headless = true;
         if (n != 0) Options.ServePort = static_cast<std::uint16_t>(n);
     }},
    {"--net-delay", Arg::Number, "N",
     "internet games: a fixed input delay of N frames (1 to 30) instead of the measured one; with "
     "--net-predict on, the delay of this station's own inputs only",
     [](const std::string&, long n) { Options.NetDelay = static_cast<int>(n); }},
    {"--net-predict", Arg::Text, "on|off",
     "internet games: run ahead of the network with the others' inputs predicted, correcting the "
     "frames when they differ (on, the default), or wait for them with the input delay alone (off)",
     [](const std::string& v, long) { Options.NetPredict = v == "on"; }},
    {"--net-password", Arg::Text, "WORD",
     "internet games: the hub admits only stations that prove WORD, and a station proves it",
     [](const std::string& v, long) { Options.NetPassword = v; }},
    {"--no-port-mapping", Arg::None, "", "a hosting station asks its router for no port mapping",
     [](const std::string&, long) { Options.NoPortMapping = true; }},
    {"--no-rumble", Arg::None, "", "gamepads do not rumble",
     [](const std::string&, long) { Options.NoRumble = true; }},
    {"--no-focus-pause", Arg::None, "", "a battle does not pause when the window loses the focus",
     [](const std::string&, long) { Options.FocusPause = false; }},
    {"--crash", Arg::Text, "KIND", nullptr, [](const std::string& v, long) { Options.Crash = v; }},
    {"--manpage", Arg::None, "", nullptr, nullptr},
    {"--help", Arg::None, "", "show this list and end", nullptr},
    {"--version", Arg::None, "", "show the version and end", nullptr},
};

void PrintHelp() {
    std::printf("Usage: drellvane [options]\n\nThe game reads no command line; these set up the machine it "
                "runs on.\n\n");
    for (const OptionRow& r : Table) {
        if (!r.Help) continue;
        std::string left = std::string(r.Name) + (r.Value[0] ? std::string(" ") + r.Value : "");
        std::printf("  %-20s %s\n", left.c_str(), r.Help);
    }
    std::printf("\n%s", FilesHelp().c_str());
    if (!machine::OneFolder())
        std::printf("Here: data from %s, your files in %s.\n", machine::DataFolder().c_str(),
                    machine::PlayerFolder().c_str());
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

} // namespace

std::vector<ListedOption> ListedOptions() {
    std::vector<ListedOption> list;
    for (const OptionRow& r : Table)
        if (r.Help) list.push_back({r.Name, r.Value, r.Help});
    return list;
}

namespace {

// Checks of option values that need more than a number's range.
bool CheckValue(const std::string& word, const std::string& value, long n, std::string& message) {
    if (word == "--link-timeout" && n < 1) {
        message = "--link-timeout must be at least 1 (seconds)";
        return false;
    }
    if (word == "--net") {
        hub::NetMode mode;
        if (!hub::ParseNetMode(value, mode, message)) return false;
    }
    if (word == "--net-delay" && (n < 1 || n > 30)) {
        message = "--net-delay must be 1 to 30 (frames)";
        return false;
    }
    if (word == "--net-predict" && value != "on" && value != "off") {
        message = "--net-predict must be on or off";
        return false;
    }
    if (word == "--net-password" && value.size() > 64) {
        message = "--net-password: a word of at most 64 characters";
        return false;
    }
    if (word.rfind("--com", 0) == 0) {
        std::string error;
        if (!machine::CheckComOption(value, error)) {
            message = word + " \"" + value + "\": " + error;
            return false;
        }
    }
    return true;
}

// Reads options from `words`. `from` names where they stand for messages ("" for the command
// line, "drellvane.cfg:3: " for a line of the file), and `baseDir` is what relative file
// names in them are relative to (empty: where the user stood).
// Player's files (recordings and the like) are set once every word is read: where a bare name
// goes depends on --data, which may come later.
int ParseWords(const std::vector<std::string>& words, const std::string& from, const std::string& baseDir,
               std::vector<std::pair<const OptionRow*, std::string>>& playerFiles, std::string& message) {
    const bool inFile = !from.empty();
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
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
            message = from + "unknown option " + machine::QuoteInput(word) + " (see --help)";
            return 2;
        }
        if (inFile && (word == "--help" || word == "--version" || word == "--data")) {
            message = from + word + " belongs on the command line, not in drellvane.cfg";
            return 2;
        }
        if (word == "--help") { // the folders it names were set up from the command line's --data
            PrintHelp();
            return 0;
        }
        if (word == "--manpage") {
            std::fputs(ManualPage().c_str(), stdout);
            return 0;
        }
        if (word == "--version") {
            std::printf("drellvane 1.0.0\n");
            return 0;
        }
        if (row->Kind == Arg::None) {
            if (inlineValue) {
                message = from + "option " + word + " takes no value";
                return 2;
            }
            row->Set("", 0);
            continue;
        }
        if (row->Kind == Arg::OptionalPort) {
            // The next word is the port only when it is a number; otherwise the default.
            if (!inlineValue && i + 1 < words.size() && !words[i + 1].empty() &&
                words[i + 1].find_first_not_of("0123456789") == std::string::npos) {
                value = words[++i];
                inlineValue = true;
            }
            std::uint16_t port = 0;
            if (inlineValue && !hub::ParsePort(value, port)) {
                message = from + "option " + word + " needs a port from 1 to 65535, not " +
                          machine::QuoteInput(value);
                return 2;
            }
            row->Set(value, port);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= words.size()) {
                message = from + "option " + word + " needs a value (" + row->Value + ")";
                return 2;
            }
            value = words[++i];
        }
        long n = 0;
        if (row->Kind == Arg::Number) {
            char* end = nullptr;
            n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 0 || n > 1000000000) {
                message =
                    from + "option " + word + " needs a whole number, not " + machine::QuoteInput(value);
                return 2;
            }
            if (word == "--scale" && (n < 1 || n > 16)) {
                message = from + "--scale must be 1 to 16";
                return 2;
            }
        }
        if (value.empty()) {
            message = from + "option " + word + " needs a value (" + row->Value + ")";
            return 2;
        }
        if (!CheckValue(word, value, n, message)) {
            message = from + message;
            return 2;
        }
        // Files named on the command line are where the user stood, not in the data folder;
        // files named in drellvane.cfg are beside it.
        const bool bare = value.find('/') == std::string::npos;
        const bool relative = !std::filesystem::path(value).is_absolute();
        if (row->Kind == Arg::PlayerFile) {
            if (!baseDir.empty() && !bare && relative)
                value = (std::filesystem::path(baseDir) / value).string();
            playerFiles.emplace_back(row, value);
            continue;
        }
        if (row->Kind == Arg::Path && !baseDir.empty() && relative)
            value = (std::filesystem::path(baseDir) / value).string();
        row->Set(row->Kind == Arg::Path ? Absolute(value) : value, n);
    }
    return -1;
}

// The data folder the command line names (the last --data wins, as it does when parsed).
std::string DataDirOf(const std::vector<std::string>& args) {
    std::string dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i].rfind("--data=", 0) == 0)
            dir = args[i].substr(7);
    }
    return dir;
}

// drellvane.cfg, when there is one: each line parsed as the command line would be.
int ReadOptionsFile(const std::string& dataDir,
                    std::vector<std::pair<const OptionRow*, std::string>>& playerFiles,
                    std::string& message) {
    const std::string file = OptionsFilePath(dataDir);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return -1;
    std::ifstream in(file);
    if (!in) {
        message = "cannot read " + file;
        return 2;
    }
    const std::string base = std::filesystem::path(file).parent_path().string();
    std::string line, error;
    std::vector<std::string> words;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string from = file + ":" + std::to_string(number) + ": ";
        if (!SplitOptionsLine(line, words, error)) {
            message = from + error;
            return 2;
        }
        if (const int end = ParseWords(words, from, base.empty() ? "." : base, playerFiles, message);
            end >= 0)
            return end;
    }
    return -1;
}

} // namespace

int ParseCommandLine(int argc, char** argv, std::string& message) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::pair<const OptionRow*, std::string>> playerFiles;
    // Without --data the file is the player's own, in the player's folder.
    machine::FoldersSetUp(DataDirOf(args), argv[0]);
    // Asking for help is answered whatever the file says.
    bool asking = false;
    for (const std::string& a : args) asking = asking || a == "--help" || a == "--version";
    if (!asking)
        if (const int end = ReadOptionsFile(DataDirOf(args), playerFiles, message); end >= 0) return end;
    if (const int end = ParseWords(args, "", "", playerFiles, message); end >= 0) return end;
    for (const auto& [row, value] : playerFiles) {
        const bool bare = value.find('/') == std::string::npos;
        row->Set(bare && Options.DataDir.empty() ? value : Absolute(value), 0);
    }
    // "none" on the command line takes back a line that drellvane.cfg put behind a port.
    for (int port = 1; port <= 4; ++port)
        if (machine::ComOptionIsNothing(Options.Com[port])) Options.Com[port].clear();
    if (!Options.Crash.empty() && Options.Crash != "segv" && Options.Crash != "fpe" &&
        Options.Crash != "range" && Options.Crash != "alloc") {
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
    // Only the hub: no machine, no data, no player.
    if (Options.Serve) return hub::RunHubServer(HubOptions(Options.ServePort));
    machine::FoldersSetUp(Options.DataDir, argv[0]);
    // Outside the data folder, or with a bad demo, recording or trace file, the run ends
    // before anything is shown or written, like any other bad input.
    machine::EnterDataFolder();
    if (!DataFilesPresent()) return 2;
    if (!StartDemoOptions(message)) {
        std::fprintf(stderr, "drellvane: %s\n", message.c_str());
        return 2;
    }
    if (!machine::MachineStart()) return 1;

    // 1. The serial and network drivers set up their tables (link layer).
    SerialStartup();
    // 2. The reporter runs at every end of the program.
    machine::SetExitHook(ReportFatalError);
    // 3. From here on the held-key table is live.
    InstallKeyboardHandler();
    int exitCode = 0;
    if (!Options.TimeDemo.empty()) {
        // A measuring run: no settings are read or written, no sound, no intro.
        StartTimeDemoScreen();
        RunCommandLineGame(exitCode);
        EndProgram(exitCode);
    }
    // Headless, a played demo is its own input: the end of the script (or having none) must
    // not end the run before the demo has played. A start-up question that nobody answers
    // still ends it, by the machine's rule for a wait that nothing can end.
    machine::SetCloseHandler(Options.Headless && !Options.PlayDemo.empty() ? nullptr : CloseWindowRequested);
    // 4.
    StartUp();
    // A warp or a played demo instead of the menus; then back to the shell.
    if (RunCommandLineGame(exitCode)) ShutDown(exitCode);
    // 5. The main menu, until Esc.
    MainMenu();
    // 6.
    ShutDown();
}
