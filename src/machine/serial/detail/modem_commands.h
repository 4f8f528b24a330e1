// Inside the machine: the Hayes command set of the emulated modem, as pure functions over a
// state record (nothing here touches the network or a clock), so the modem's dialogue can be
// tested and fuzzed byte by byte. The modem itself (modem.cpp) acts on what they decide.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine::detail {

// The result codes, numbered as the digit codes (V0) give them.
enum class ModemResult : std::uint8_t {
    Ok = 0,
    Connect = 1,
    Ring = 2,
    NoCarrier = 3,
    Error = 4,
    NoDialtone = 6,
    Busy = 7,
    NoAnswer = 8,
};

// The S registers we keep, S0 to S12.
constexpr int ModemRegisterCount = 13;
enum ModemRegister : int {
    RegAutoAnswer = 0,   // answer after this many rings; 0 never
    RegRingCount = 1,    // rings of the call now ringing
    RegEscapeChar = 2,   // the escape character, "+"; above 127 no escape
    RegLineEnd = 3,      // ends a command line, and result codes: 13
    RegLineFeed = 4,     // 10
    RegBackspace = 5,    // 8
    RegDialToneWait = 6, // seconds (kept, not used: a TCP line has no dial tone)
    RegAnswerWait = 7,   // seconds a call may take to be answered: 30
    RegCommaPause = 8,
    RegCarrierDetect = 9,
    RegCarrierLoss = 10,
    RegToneSpacing = 11,
    RegGuardTime = 12, // fiftieths of a second of silence around the escape: 50
};

struct ModemSettings {
    bool Echo = true;    // E: commands echoed
    bool Verbose = true; // V: result codes as words (V1) or digits (V0)
    bool Quiet = false;  // Q: no result codes at all
    int ResultSet = 4;   // X: 0 basic codes, 1-2 with the rate, 3-4 also BUSY
    int Volume = 1;      // L (kept: the modem has no speaker)
    int Speaker = 1;     // M
    int DtrMode = 2;     // &D: 0 DTR ignored, 1 DTR off leaves data mode, 2-3 DTR off hangs up
    std::array<std::uint8_t, ModemRegisterCount> S{0, 0, 43, 13, 10, 8, 2, 30, 2, 6, 14, 95, 50};
    int Current = 0; // the register "S?" and "S=n" act on
};

enum class ModemAction { None, Dial, Answer, Online };

// What one command line decided.
struct ModemCommandResult {
    bool Ok = true;      // false: ERROR (commands before the bad one have acted)
    bool HangUp = false; // H0 or Z: end a call before anything else
    ModemAction Action = ModemAction::None;
    std::string DialString;        // for Dial: what followed the D
    std::vector<std::string> Info; // lines shown before the result (register values)
};

// Runs the commands of one line: `body` is what followed "AT", up to the end of line.
ModemCommandResult RunModemCommands(ModemSettings& settings, std::string_view body);

// A command line being typed: characters before "AT" are passed by, as a Hayes modem does;
// "A/" repeats the last line at once.
struct ModemCommandLine {
    std::string Text;
    std::string Last;
    bool SawA = false;
    bool InLine = false;
    bool TooLong = false;
};

// What one byte from the computer did in command mode.
struct ModemByteStep {
    std::string Echo; // what goes back at once (E1)
    bool Ran = false; // a line ended and was run: `Result` says what it decided
    ModemCommandResult Result;
};
ModemByteStep FeedModemCommandByte(ModemSettings& settings, ModemCommandLine& line, std::uint8_t byte);

// The text of a result code as the settings have it (Q1: nothing; X picks the set; V the
// form). `rate` is the line's rate, for CONNECT.
std::string FormatModemResult(const ModemSettings& settings, ModemResult result, std::uint32_t rate);
std::string FormatModemInfo(const ModemSettings& settings, const std::string& text);

// Where a dial string leads: "host:port", "[v6address]:port", "host" (port 23), or a number
// of digits to look up in the phone book. T or P right after the D is the tone or pulse of
// ATDT/ATDP and is passed by.
struct DialTarget {
    bool Valid = false;
    bool IsNumber = false;
    std::string Number; // digits only
    std::string Host;
    std::uint16_t Port = 0;
};
DialTarget ParseDialString(std::string_view dial);

// Looks a number up in a phone book's text: lines "number host:port", # comments. The
// number's digits are compared, whatever dashes or spaces stand between them.
bool LookUpNumber(std::string_view phonebook, const std::string& digits, DialTarget& target);

} // namespace machine::detail
