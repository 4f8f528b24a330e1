// The emulated modem's command parser takes whatever the player types into the terminal (and
// whatever noise a line brings): every byte is fed to it as the modem would, and the input as
// a whole is also read as a phone book.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "machine/serial/detail/modem_commands.h"

using namespace machine::detail;

namespace {

// Runs after every byte fed, so a bad setting is caught at the byte that caused it, not when a
// later command uses it.
void CheckSettings(const ModemSettings& s) {
    if (s.ResultSet < 0 || s.ResultSet > 4 || s.Volume < 0 || s.Volume > 3 || s.Speaker < 0 ||
        s.Speaker > 3 || s.DtrMode < 0 || s.DtrMode > 3)
        fuzz::Broken("a setting outside its range");
    if (s.Current < 0 || s.Current >= ModemRegisterCount) fuzz::Broken("the current register outside S0-S12");
}

// A refused target passes at once, since refusal is a proper answer to noise; only one marked
// valid must be fit to dial.
void CheckTarget(const DialTarget& t) {
    if (!t.Valid) return;
    if (t.IsNumber) {
        // The empty test is needed because find_first_not_of gives npos for an empty string, which
        // would then pass as all digits.
        if (t.Number.empty() || t.Number.find_first_not_of("0123456789") != std::string::npos)
            fuzz::Broken("a number that is not digits");
    } else if (t.Host.empty() || t.Port == 0) {
        fuzz::Broken("a place without host or port");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ModemSettings settings;
    ModemCommandLine line;
    for (std::size_t i = 0; i < size; ++i) {
        // Taken before the feed: the byte may complete a command that switches echo, yet its own
        // echo is judged by the setting in force when it arrived.
        const bool echoing = settings.Echo;
        const ModemByteStep step = FeedModemCommandByte(settings, line, data[i]);
        if (step.Echo.size() != (echoing ? 1u : 0u)) fuzz::Broken("the echo is not the byte");
        if (line.Text.size() > 250) fuzz::Broken("the command line grew past its limit");
        CheckSettings(settings);
        if (!step.Ran) continue;
        for (const std::string& info : step.Result.Info)
            if (info.size() != 3) fuzz::Broken("a register value not three digits");
        if (step.Result.Action == ModemAction::Dial) CheckTarget(ParseDialString(step.Result.DialString));
        // Each result is formatted under the settings the command just left, whether or not that
        // command could give it.
        for (ModemResult r :
             {ModemResult::Ok, ModemResult::Connect, ModemResult::Ring, ModemResult::NoCarrier,
              ModemResult::Error, ModemResult::NoDialtone, ModemResult::Busy, ModemResult::NoAnswer}) {
            const std::string text = FormatModemResult(settings, r, 19200);
            if (settings.Quiet != text.empty()) fuzz::Broken("a result code shown under Q1, or none without");
            // Where char is signed, an ending byte of 200 would read as -56 and not match its
            // register, hence the cast.
            if (!text.empty() && static_cast<std::uint8_t>(text.back()) !=
                                     settings.S[settings.Verbose ? RegLineFeed : RegLineEnd])
                fuzz::Broken("a result code not ended as S3 and S4 say");
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckTarget(ParseDialString(text));
    DialTarget found;
    // The number is fixed, so an entry is found only when the input itself lists it.
    if (LookUpNumber(text, "5551234", found)) CheckTarget(found);
    return 0;
}
