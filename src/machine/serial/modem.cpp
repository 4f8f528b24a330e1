/*
 * Plays a Hayes modem whose telephone calls are TCP connections. Poll drives what takes time: it
 * takes in callers, moves a dial, a ring or a call one step on, and then hands over what has
 * gathered in ToGame. Write feeds typed bytes to the command interpreter or, online, to the
 * socket, and Run carries out what a finished command line asks for. Mode decides what a byte
 * means and what a poll does. One socket, Call, serves dialing, ringing and the connection in
 * turn, and EndCall brings them all back to command mode.
 */
#include "machine/serial/detail/modem.h"

#include <sstream>

#include "machine/files/files.h"
#include "machine/files/folders.h"
#include "machine/net/detail/descriptor.h"
#include "machine/net/detail/tcp.h"
#include "machine/pc/clock.h"
#include "machine/serial/detail/comline_kinds.h"
#include "machine/serial/detail/modem_commands.h"

namespace machine::detail {

namespace {

constexpr std::uint64_t Second = 1000000;
constexpr std::uint64_t RingEvery = 3 * Second;
constexpr std::uint64_t RingLasts = Second; // RI stands this long of each ring

class ModemLine final : public ComLine {
  public:
    ModemLine(const ComSetting& setting, const ModemHost& host) : Setting(setting), Host(host) {}
    ~ModemLine() override {
        EndCall();
        tcp::Close(Listener);
    }

    bool Open(std::string& error) {
        if (Setting.Port == 0) return true;
        Listener = tcp::Listen(Setting.Port, Setting.Bind, error);
        if (Listener < 0) return false;
        Wait.Watch(Listener);
        return true;
    }

    void Poll(std::vector<std::uint8_t>& in) override {
        TakeCallers();
        switch (Mode) {
        case State::Command: break;
        case State::Dialing: ProgressDial(); break;
        case State::Ringing: Ring(); break;
        case State::Online:
        case State::OnlineCommand: Carry(); break;
        }
        in.insert(in.end(), ToGame.begin(), ToGame.end());
        ToGame.clear();
    }

    void Write(std::uint8_t byte) override {
        switch (Mode) {
        case State::Online: SendData(byte); return;
        case State::Dialing:
            // Any key cancels a dial, as on a Hayes modem.
            EndCall();
            Say(ModemResult::NoCarrier);
            return;
        case State::Command:
        case State::Ringing:
        case State::OnlineCommand: break;
        }
        const ModemByteStep step = FeedModemCommandByte(Settings, Line, byte);
        ToGame += step.Echo;
        if (step.Ran) Run(step.Result);
    }

    void SetFormat(std::uint32_t baud, int, char, int) override { Rate = baud; }

    // Acts on the fall of DTR, not on its level, by the &D setting: 0 ignores it, 1 returns to
    // command mode with the call kept, 2 hangs up, 3 hangs up and restores the factory settings.
    // Mode 3 restores them even with no call up, and after Say, so NO CARRIER still has the old
    // format.
    void SetControl(bool dtr, bool) override {
        const bool dropped = Dtr && !dtr;
        Dtr = dtr;
        if (!dropped || Settings.DtrMode == 0) return;
        if (Settings.DtrMode == 1) {
            if (Mode == State::Online) {
                Mode = State::OnlineCommand;
                Say(ModemResult::Ok);
            }
            return;
        }
        if (Mode == State::Online || Mode == State::OnlineCommand || Mode == State::Dialing) {
            EndCall();
            Say(ModemResult::NoCarrier);
        }
        if (Settings.DtrMode == 3) Settings = ModemSettings{};
    }

    std::uint8_t Status() override {
        std::uint8_t s = LineDsr | LineCts; // the modem is on and ready
        if (Mode == State::Online || Mode == State::OnlineCommand) s |= LineDcd;
        // Rings is tested because RingOffAt can still hold the time of an earlier caller. With
        // rings at 0 and 3 seconds, RI stands from 0 to 1 and from 3 to 4.
        if (Mode == State::Ringing && Rings > 0 && Host.RealMicros() < RingOffAt) s |= LineRi;
        return s;
    }

    int WaitDescriptor() override { return Wait.Descriptor(); }

    std::string Describe() const override {
        if (!Setting.Port) return "modem";
        return "modem listenport:" + std::to_string(Setting.Port) +
               (Setting.Bind.empty() ? "" : " bind:" + Setting.Bind);
    }

  private:
    enum class State { Command, Dialing, Ringing, Online, OnlineCommand };
    enum class Dial { Lookup, Connecting, Answer };

    void Say(ModemResult r) { ToGame += FormatModemResult(Settings, r, Rate); }

    // Register values are printed even when a later command fails, but a failed line neither hangs
    // up nor acts: ATS0?H0 followed by an unknown letter shows S0, says ERROR and keeps the call.
    void Run(const ModemCommandResult& r) {
        for (const std::string& info : r.Info) ToGame += FormatModemInfo(Settings, info);
        if (!r.Ok) {
            Say(ModemResult::Error);
            return;
        }
        // The hang-up comes before the action, so ATH0DT with a host can dial out of a held call;
        // StartDial refuses while Mode is OnlineCommand.
        if (r.HangUp) EndCall();
        switch (r.Action) {
        case ModemAction::None: Say(ModemResult::Ok); return;
        case ModemAction::Answer:
            if (Mode == State::Ringing)
                Answer();
            else
                Say(ModemResult::NoCarrier);
            return;
        case ModemAction::Online:
            if (Mode != State::OnlineCommand) {
                Say(ModemResult::NoCarrier);
                return;
            }
            GoOnline();
            return;
        case ModemAction::Dial: StartDial(r.DialString); return;
        }
    }

    // --- calling out

    void StartDial(const std::string& dial) {
        if (Mode == State::OnlineCommand) {
            Say(ModemResult::Error); // a call is up: ATH first
            return;
        }
        DialTarget to = ParseDialString(dial);
        if (!to.Valid) {
            Say(ModemResult::Error);
            return;
        }
        if (to.IsNumber) {
            // The player's phone book; one that is missing or cannot be read holds no numbers.
            std::string text, unread;
            if (!ReadOutsideFile(ReadPath(Host.Phonebook), DataFileLimit, text, unread)) text.clear();
            if (!LookUpNumber(text, to.Number, to)) {
                Say(ModemResult::NoCarrier); // nobody has that number
                return;
            }
        }
        // A call ringing here is let go: the line is wanted for calling out.
        EndCall();
        Mode = State::Dialing;
        Phase = Dial::Lookup;
        // One deadline covers lookup, connecting and the wait for an answer: a register of 30
        // gives the whole dial 30 seconds, however many addresses are tried.
        DialDeadline = Host.RealMicros() + Settings.S[RegAnswerWait] * Second;
        Heard.clear();
        Find.Start(to.Host, to.Port);
    }

    // Moves the dial as far as one poll allows: a phase that finishes falls through to the next,
    // and one still pending returns.
    void ProgressDial() {
        if (Host.RealMicros() >= DialDeadline) {
            EndCall();
            Say(ModemResult::NoAnswer);
            return;
        }
        if (Phase == Dial::Lookup) {
            std::string error;
            switch (Find.Check(Addresses, error)) {
            case tcp::Lookup::State::Idle:
            case tcp::Lookup::State::Failed: Failed(); return;
            case tcp::Lookup::State::Busy: return;
            case tcp::Lookup::State::Done: break;
            }
            NextAddress = 0;
            if (!TryNextAddress()) return;
        }
        if (Phase == Dial::Connecting) {
            switch (tcp::CheckConnect(Call)) {
            case tcp::Connect::Pending: return;
            case tcp::Connect::Failed:
                Wait.Forget(Call);
                tcp::Close(Call);
                TryNextAddress();
                return;
            case tcp::Connect::Done:
                Wait.Watch(Call);
                Phase = Dial::Answer;
                break;
            }
        }
        Received.clear();
        const bool open = ReadArrived(Call, Descriptor::Socket, Received);
        // Heard keeps what came over several polls, since a marker may arrive in pieces. Two bytes
        // that match the start of a marker keep the dial waiting; a third that fits neither makes
        // all three plain data.
        Heard.insert(Heard.end(), Received.begin(), Received.end());
        auto startsWith = [this](const std::uint8_t(&marker)[4]) {
            for (std::size_t i = 0; i < Heard.size() && i < 4; ++i)
                if (Heard[i] != marker[i]) return false;
            return true;
        };
        const bool maybeAnswer = startsWith(ModemAnswerMarker), maybeBusy = startsWith(ModemBusyMarker);
        if (!Heard.empty() && !maybeAnswer && !maybeBusy) {
            Connected(0); // no modem of ours: it spoke first, so it is there
            return;
        }
        if (Heard.size() >= 4) {
            if (maybeAnswer) {
                Connected(4);
                return;
            }
            EndCall();
            Say(ModemResult::Busy);
            return;
        }
        // Looked at last, because a busy modem sends its marker and closes at once: both can
        // arrive in the same poll, and that must read as BUSY.
        if (!open) Failed(); // refused, or the far side went away before answering
    }

    // Starts on the next address that does not fail at once. When none is left it ends the dial
    // and says so itself; a false result needs no more from the caller.
    bool TryNextAddress() {
        while (NextAddress < Addresses.size()) {
            Call = tcp::StartConnect(Addresses[NextAddress++]);
            if (Call >= 0) {
                Phase = Dial::Connecting;
                Wait.Watch(Call, true);
                return true;
            }
        }
        Failed();
        return false;
    }

    void Failed() {
        EndCall();
        Say(ModemResult::NoCarrier);
    }

    // The far side answered: whatever it sent after its marker is the first data.
    void Connected(std::size_t skip) {
        GoOnline();
        ToGame.append(Heard.begin() + static_cast<std::ptrdiff_t>(skip), Heard.end());
        Heard.clear();
    }

    // --- being called

    void TakeCallers() {
        for (int fd = tcp::Accept(Listener); fd >= 0; fd = tcp::Accept(Listener)) {
            if (Mode != State::Command) {
                // An Outbox of its own keeps the marker apart from bytes still queued in Out for
                // the current call.
                Outbox busy{Descriptor::Socket};
                busy.Send(fd, ModemBusyMarker, sizeof ModemBusyMarker);
                tcp::Close(fd);
                continue;
            }
            Call = fd;
            Wait.Watch(Call);
            Mode = State::Ringing;
            Rings = 0;
            NextRingAt = Host.RealMicros();
        }
    }

    void Ring() {
        Received.clear();
        // What the caller sends before the answer is read here and dropped; the read is what shows
        // that it has hung up.
        if (!ReadArrived(Call, Descriptor::Socket, Received)) {
            // The caller gave up: the ringing stops, nothing is said.
            EndCall();
            return;
        }
        const std::uint64_t now = Host.RealMicros();
        if (now < NextRingAt) return;
        NextRingAt = now + RingEvery;
        RingOffAt = now + RingLasts;
        ++Rings;
        Settings.S[RegRingCount] = static_cast<std::uint8_t>(Rings > 255 ? 255 : Rings);
        Say(ModemResult::Ring);
        // Comes after RING is said, so that CONNECT follows it. A register of 2 answers at the
        // second ring, 3 seconds after the first; 0 leaves the answer to ATA.
        if (Settings.S[RegAutoAnswer] > 0 && Rings >= Settings.S[RegAutoAnswer]) Answer();
    }

    void Answer() {
        // The marker must be the first thing the caller gets: a dialing modem of ours takes other
        // bytes for a plain host's data.
        if (!Out.Send(Call, ModemAnswerMarker, sizeof ModemAnswerMarker)) {
            Failed();
            return;
        }
        GoOnline();
    }

    // --- connected

    void GoOnline() {
        Mode = State::Online;
        Settings.S[RegRingCount] = 0;
        Pluses = 0;
        // The guard time counts from here, so an escape typed straight after CONNECT is plain
        // data.
        LastWrite = Host.MachineMicros();
        Say(ModemResult::Connect);
    }

    void SendData(std::uint8_t byte) {
        const std::uint64_t now = Host.MachineMicros();
        // The register counts fiftieths of a second: 50 gives 1000000 microseconds.
        const std::uint64_t guard = std::uint64_t{Settings.S[RegGuardTime]} * 20000;
        const bool quietBefore = now - LastWrite >= guard;
        // "+++" is three escape characters, each close on the last, after a guard time of
        // silence; the guard time after them is waited for in Carry.
        if (Settings.S[RegEscapeChar] <= 127 && byte == Settings.S[RegEscapeChar]) {
            // With quiet before the first, three quick characters count 1, 2, 3. A fourth quick
            // one sets the count to 0, one after a pause starts again at 1, and one amid other
            // data stays at 0.
            if (Pluses > 0 && Pluses < 3 && !quietBefore)
                ++Pluses;
            else
                Pluses = quietBefore ? 1 : 0;
        } else {
            Pluses = 0;
        }
        LastWrite = now;
        // The escape characters go to the far side too; they are not held back.
        if (!Out.Send(Call, &byte, 1)) Lost();
    }

    void Carry() {
        Received.clear();
        const bool open = ReadArrived(Call, Descriptor::Socket, Received);
        // In command mode the call stays up but what comes over it is not seen.
        if (Mode == State::Online) ToGame.append(Received.begin(), Received.end());
        // Tested after the append, so the last data sent before a close is still delivered ahead
        // of NO CARRIER.
        if (!open || !Out.Flush(Call)) {
            Lost();
            return;
        }
        const std::uint64_t guard = std::uint64_t{Settings.S[RegGuardTime]} * 20000;
        if (Mode == State::Online && Pluses == 3 && Host.MachineMicros() - LastWrite >= guard) {
            Pluses = 0;
            Mode = State::OnlineCommand;
            Say(ModemResult::Ok);
        }
    }

    void Lost() {
        EndCall();
        Say(ModemResult::NoCarrier);
    }

    // Back on the hook: the call (or the dial, or the ringing) ends here.
    void EndCall() {
        // Says nothing: the caller reports the result that fits. It also runs with no call up, as
        // when ATZ is typed in command mode. ToGame is left alone, so data already received still
        // gets delivered.
        Find.Cancel();
        Wait.Forget(Call);
        tcp::Close(Call);
        Out.Clear();
        Heard.clear();
        Mode = State::Command;
        Settings.S[RegRingCount] = 0;
    }

    ComSetting Setting;
    ModemHost Host;
    ModemSettings Settings;
    ModemCommandLine Line;
    State Mode = State::Command;
    Dial Phase = Dial::Lookup;
    std::uint32_t Rate = 9600;
    bool Dtr = false;
    int Listener = -1;
    int Call = -1;
    tcp::Waiter Wait;
    Outbox Out{Descriptor::Socket};
    tcp::Lookup Find;
    std::vector<tcp::Address> Addresses;
    std::size_t NextAddress = 0;
    std::string ToGame;
    std::vector<std::uint8_t> Received, Heard;
    // LastWrite is on the machine's clock, the other three on the real one; they must not be
    // compared with each other.
    std::uint64_t DialDeadline = 0, NextRingAt = 0, RingOffAt = 0, LastWrite = 0;
    int Rings = 0;
    int Pluses = 0;
};

} // namespace

std::unique_ptr<ComLine> MakeModem(const ComSetting& setting, const ModemHost& host, std::string& error) {
    auto line = std::make_unique<ModemLine>(setting, host);
    if (!line->Open(error)) return nullptr;
    return line;
}

std::unique_ptr<ComLine> MakeModemLine(const ComSetting& setting, std::string& error) {
    ModemHost host;
    host.MachineMicros = machine::TimeMicros;
    host.RealMicros = machine::RealTimeMicros;
    return MakeModem(setting, host, error);
}

} // namespace machine::detail
