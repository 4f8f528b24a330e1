/*
 * Reads the modem's AT command language and phrases its answers, without touching a call.
 * FeedModemCommandByte gathers a line byte by byte and hands it to RunModemCommands, which changes
 * the settings as it reads but only reports a hang-up, a dial or an answer, for ModemLine in
 * modem.cpp to carry out. ParseDialString and LookUpNumber then turn the dialed text into a host
 * and port. Results are phrased by the settings as the line left them, so ATV0 is already answered
 * in digits.
 */
#include "machine/serial/detail/modem_commands.h"

#include <cctype>
#include <cstdio>

namespace machine::detail {

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the command line with the blanks between commands passed over, as a Hayes modem
// strips them.
struct Reader {
    std::string_view Text;
    std::size_t At = 0;
    void SkipBlanks() {
        while (At < Text.size() && Text[At] == ' ') ++At;
    }
    bool End() {
        SkipBlanks();
        return At >= Text.size();
    }
    // Passing blanks here makes S0 = 1 the same as S0=1. The zero byte at the end matches no
    // command, so a lone & fails.
    char Peek() { return End() ? '\0' : Upper(Text[At]); }
    char Take() { return End() ? '\0' : Upper(Text[At++]); }
    // A command's number: none is 0. Anything past three digits is out of every range.
    bool Number(int& value, bool& given) {
        value = 0;
        given = false;
        int digits = 0;
        while (IsDigit(Peek())) {
            value = value * 10 + (Take() - '0');
            given = true;
            // The limit is on digits, which keeps value at 999 or less: 0012 is refused too.
            if (++digits > 3) return false;
        }
        return true;
    }
};

// Reads a number from 0 to top, none counting as 0, so ATE means ATE0. On failure out keeps its
// old value, which lets callers pass a setting directly.
bool Flag(Reader& r, int top, int& out) {
    int v = 0;
    bool given = false;
    if (!r.Number(v, given) || v > top) return false;
    out = v;
    return true;
}

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

struct RateCode {
    std::uint32_t Rate;
    int Code;
};
// The digit codes of CONNECT at each rate (X1 and up), as the common modems have them.
constexpr RateCode ConnectCodes[] = {{1200, 5},   {2400, 10},  {4800, 11},  {9600, 12},
                                     {7200, 13},  {12000, 14}, {14400, 15}, {19200, 16},
                                     {38400, 17}, {57600, 18}, {115200, 19}};

} // namespace

// Works from left to right, each setting taking effect at once. A failure stops the line but
// undoes nothing: ATE0 with an unknown letter after it ends in ERROR with the echo off. A, O, D
// and Z end the line; what follows them is not run as commands.
ModemCommandResult RunModemCommands(ModemSettings& s, std::string_view body) {
    ModemCommandResult out;
    Reader r{body};
    auto fail = [&out]() -> ModemCommandResult& {
        out.Ok = false;
        return out;
    };
    while (!r.End()) {
        const char c = r.Take();
        int v = 0;
        bool given = false;
        switch (c) {
        case 'E':
            if (!Flag(r, 1, v)) return fail();
            s.Echo = v == 1;
            break;
        case 'V':
            if (!Flag(r, 1, v)) return fail();
            s.Verbose = v == 1;
            break;
        case 'Q':
            if (!Flag(r, 1, v)) return fail();
            s.Quiet = v == 1;
            break;
        case 'X':
            if (!Flag(r, 4, s.ResultSet)) return fail();
            break;
        case 'L':
            if (!Flag(r, 3, s.Volume)) return fail();
            break;
        case 'M':
            if (!Flag(r, 3, s.Speaker)) return fail();
            break;
        case 'H':
            if (!Flag(r, 1, v)) return fail();
            if (v == 0) out.HangUp = true;
            break;
        case 'Z':
            // The stored profile is the factory's: a reset is &F and a hang-up. The rest of
            // the line is not read, as after a reset.
            if (!Flag(r, 0, v)) return fail();
            s = ModemSettings{};
            out.HangUp = true;
            return out;
        case 'A': out.Action = ModemAction::Answer; return out;
        case 'O':
            if (!Flag(r, 1, v)) return fail();
            out.Action = ModemAction::Online;
            return out;
        case 'D':
            out.Action = ModemAction::Dial;
            // Blanks after the D matter: "ATD telehost" is no tone dial of "elehost".
            out.DialString = std::string(body.substr(r.At));
            return out;
        case 'S': {
            if (!r.Number(v, given) || (given && v >= ModemRegisterCount)) return fail();
            // The chosen register is remembered in the settings, so ATS0 followed later by ATS?
            // reads S0. The check above keeps the indexing below in range.
            if (given) s.Current = v;
            const char op = r.Peek();
            if (op == '=') {
                r.Take();
                if (!r.Number(v, given) || v > 255) return fail();
                s.S[static_cast<std::size_t>(s.Current)] = static_cast<std::uint8_t>(v);
            } else if (op == '?') {
                r.Take();
                char text[8];
                std::snprintf(text, sizeof text, "%03u", s.S[static_cast<std::size_t>(s.Current)]);
                out.Info.emplace_back(text);
            }
            break;
        }
        case '&': {
            const char k = r.Take();
            if (k == 'F') {
                if (!Flag(r, 0, v)) return fail();
                // Unlike Z, &F does not hang up and the line goes on: AT&FE0 restores the settings
                // and then turns the echo off.
                s = ModemSettings{};
            } else if (k == 'D') {
                if (!Flag(r, 3, s.DtrMode)) return fail();
            } else {
                return fail();
            }
            break;
        }
        default: return fail();
        }
    }
    return out;
}

ModemByteStep FeedModemCommandByte(ModemSettings& s, ModemCommandLine& line, std::uint8_t byte) {
    ModemByteStep step;
    // The echo is that of the settings before the line runs: an E0 is heard after its line.
    if (s.Echo) step.Echo.push_back(static_cast<char>(byte));
    const char c = static_cast<char>(byte);
    // A line opens with A and T next to each other, in either case; other bytes before it are
    // dropped, and in AAT the second A still counts.
    if (!line.InLine) {
        if (line.SawA && (c == 'T' || c == 't')) {
            line.InLine = true;
            line.Text.clear();
            line.TooLong = false;
        } else if (line.SawA && c == '/') {
            line.SawA = false;
            step.Ran = true;
            step.Result = RunModemCommands(s, line.Last);
            return step;
        } else {
            line.SawA = c == 'A' || c == 'a';
        }
        return step;
    }
    // This test and the backspace one stand before the control-byte test, since both characters
    // are set by registers and may be control bytes themselves.
    if (byte == s.S[RegLineEnd]) {
        line.InLine = false;
        line.SawA = false;
        step.Ran = true;
        if (line.TooLong) {
            step.Result.Ok = false;
            return step;
        }
        // Kept before it runs, so A/ can repeat a line that failed; one too long is not kept and
        // leaves the earlier one in place.
        line.Last = line.Text;
        step.Result = RunModemCommands(s, line.Text);
        return step;
    }
    if (byte == s.S[RegBackspace]) {
        if (!line.Text.empty()) line.Text.pop_back();
        return step;
    }
    if (byte < 32 || byte >= 127) return step; // other control bytes are passed over
    // A Hayes line holds some forty characters; ours holds more, and one longer still is
    // refused as a whole rather than run cut short.
    if (line.Text.size() >= 250)
        line.TooLong = true;
    else
        line.Text.push_back(c);
    return step;
}

std::string FormatModemResult(const ModemSettings& s, ModemResult result, std::uint32_t rate) {
    if (s.Quiet) return {};
    // The smaller result sets say NO CARRIER for what they cannot tell apart.
    if (result == ModemResult::Busy && s.ResultSet < 3) result = ModemResult::NoCarrier;
    if (result == ModemResult::NoAnswer && s.ResultSet < 1) result = ModemResult::NoCarrier;
    if (result == ModemResult::NoDialtone && s.ResultSet < 2) result = ModemResult::NoCarrier;
    // Taken after the replacements above, so at X0 a busy line gives NO CARRIER in digits as well
    // as in words.
    int code = static_cast<int>(result);
    std::string word;
    switch (result) {
    case ModemResult::Ok: word = "OK"; break;
    case ModemResult::Connect:
        word = "CONNECT";
        if (s.ResultSet >= 1 && rate > 300) {
            word += " " + std::to_string(rate);
            // At 9600 this gives CONNECT 9600, or 12 in digits. A rate that the table lacks is
            // still named in words but keeps the plain CONNECT code.
            for (const RateCode& rc : ConnectCodes)
                if (rc.Rate == rate) code = rc.Code;
        }
        break;
    case ModemResult::Ring: word = "RING"; break;
    case ModemResult::NoCarrier: word = "NO CARRIER"; break;
    case ModemResult::Error: word = "ERROR"; break;
    case ModemResult::NoDialtone: word = "NO DIALTONE"; break;
    case ModemResult::Busy: word = "BUSY"; break;
    case ModemResult::NoAnswer: word = "NO ANSWER"; break;
    }
    const char cr = static_cast<char>(s.S[RegLineEnd]), lf = static_cast<char>(s.S[RegLineFeed]);
    if (!s.Verbose) return std::to_string(code) + cr;
    return std::string{cr, lf} + word + cr + lf;
}

// Not silenced by Quiet, so a register asked for with S0? is shown even when results are not.
std::string FormatModemInfo(const ModemSettings& s, const std::string& text) {
    const char cr = static_cast<char>(s.S[RegLineEnd]), lf = static_cast<char>(s.S[RegLineFeed]);
    if (!s.Verbose) return text + cr + lf;
    return std::string{cr, lf} + text + cr + lf;
}

// Takes what follows the D: an optional T or P, then a phone number or a host with an optional
// port. T555-1234 gives the number 5551234; Tlocalhost:2323 gives localhost and 2323.
DialTarget ParseDialString(std::string_view dial) {
    DialTarget t;
    std::size_t at = 0;
    if (!dial.empty() && (Upper(dial[0]) == 'T' || Upper(dial[0]) == 'P')) at = 1;
    const std::string rest = Trim(dial.substr(at));
    if (rest.empty()) return t;
    bool digitsOnly = true;
    for (char c : rest)
        if (!IsDigit(c) && c != '-' && c != ' ' && c != '(' && c != ')' && c != '+') digitsOnly = false;
    if (digitsOnly) {
        for (char c : rest)
            if (IsDigit(c)) t.Number += c;
        t.IsNumber = t.Valid = !t.Number.empty();
        return t;
    }
    std::string host = rest;
    std::string port = "23";
    const std::size_t close = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    if (rest.front() == '[') {
        if (close == std::string::npos) return t;
        // In [a:b]:23 the closing bracket is at 4: the host is the three characters from 1, and
        // the port starts at 6.
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return t;
            port = rest.substr(close + 2);
        }
    } else if (colon != std::string::npos) {
        if (rest.find(':') != colon) return t; // an IPv6 address stands in brackets
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    // Five digits at most keep n below 100000, so the sum cannot overflow before the range test.
    if (host.empty() || port.empty() || port.size() > 5 || host.find(' ') != std::string::npos) return t;
    long n = 0;
    for (char c : port) {
        if (!IsDigit(c)) return t;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return t;
    t.Host = host;
    t.Port = static_cast<std::uint16_t>(n);
    t.Valid = true;
    return t;
}

// Finds the first usable line of the book whose number has the same digits, punctuation aside:
// 555-1234 matches 5551234. A matching line with an unusable place is passed over and the search
// goes on.
bool LookUpNumber(std::string_view book, const std::string& digits, DialTarget& target) {
    std::size_t at = 0;
    while (at < book.size()) {
        std::size_t end = book.find('\n', at);
        if (end == std::string_view::npos) end = book.size();
        std::string_view line = book.substr(at, end - at);
        at = end + 1;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::string text = Trim(line);
        // The number runs up to the first blank; the place follows it.
        const std::size_t blank = text.find_first_of(" \t");
        if (blank == std::string::npos) continue;
        std::string number;
        for (char c : text.substr(0, blank))
            if (IsDigit(c)) number += c;
        if (number.empty() || number != digits) continue;
        DialTarget found = ParseDialString(Trim(std::string_view(text).substr(blank)));
        // A place that is itself a number is refused, so entries cannot lead to each other.
        if (!found.Valid || found.IsNumber) continue;
        // digits may refer to target.Number, as it does from StartDial, so target is written only
        // when no more comparing is to come.
        target = found;
        return true;
    }
    return false;
}

} // namespace machine::detail
