// A null-modem cable over TCP: one machine waits on a port, the other connects to it. The
// cable may be plugged and unplugged at any time: until the other machine is there the line
// is silent and bytes written into it are lost, as on a cable with nothing at its far end.
#include <chrono>

#include "machine/net/detail/descriptor.h"
#include "machine/net/detail/tcp.h"
#include "machine/serial/detail/comline_kinds.h"
#include "machine/serial/detail/nullmodem_framing.h"

namespace machine::detail {

namespace {

// The connecting side tries again this often while the other machine is not there.
constexpr std::uint64_t RetryMicros = 1000000;
// A caller has this long to tell its lines, as every sender does first on connecting; one
// that stays silent (or says something else) would hold the line against the real peer.
constexpr std::uint64_t GreetingMicros = 3000000;
// Lines told again this often: a sign of life for the other side's link waits.
constexpr std::uint64_t TellEveryMicros = 1000000;

std::uint64_t Now() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

class NullModemLine final : public ComLine {
  public:
    explicit NullModemLine(const ComSetting& setting) : Setting(setting) {}
    ~NullModemLine() override {
        Hang();
        DropCaller();
        DropAttempt();
        tcp::Close(Listener);
    }

    bool Open(std::string& error) {
        if (!Setting.Server.empty()) return true;
        Listener = tcp::Listen(Setting.Port, Setting.Bind, error);
        if (Listener < 0) return false;
        Wait.Watch(Listener);
        return true;
    }

    void Poll(std::vector<std::uint8_t>& in) override {
        if (Peer < 0) {
            if (Setting.Server.empty())
                AcceptPeer(in);
            else
                ConnectToPeer();
        }
        if (Peer < 0) return;
        // A second machine calling while the line is taken is turned away at once.
        if (Listener >= 0)
            for (int extra = tcp::Accept(Listener); extra >= 0; extra = tcp::Accept(Listener))
                tcp::Close(extra);
        Received.clear();
        const bool open = ReadArrived(Peer, Descriptor::Socket, Received);
        if (Setting.Transparent)
            in.insert(in.end(), Received.begin(), Received.end());
        else if (Decode.Take(Received.data(), Received.size(), in, PeerDtr, PeerRts))
            ++Told;
        if (!open || !Out.Flush(Peer)) {
            Hang();
            return;
        }
        if (!Setting.Transparent && Now() - LastTold >= TellEveryMicros) TellLines();
    }

    void Write(std::uint8_t byte) override {
        if (Peer < 0) return;
        Framed.clear();
        if (Setting.Transparent)
            Framed.push_back(byte);
        else
            FrameData(byte, Framed);
        if (!Out.Send(Peer, Framed.data(), Framed.size())) Hang();
    }

    void SetFormat(std::uint32_t, int, char, int) override {
        // Bytes cross TCP at its own pace: the rate and format of the line do not travel.
    }

    void SetControl(bool dtr, bool rts) override {
        if (dtr == Dtr && rts == Rts) return;
        Dtr = dtr;
        Rts = rts;
        if (Peer >= 0 && !Setting.Transparent) TellLines();
    }

    // As a null-modem cable is wired: the other side's DTR is our DSR and DCD, its RTS our CTS.
    std::uint8_t Status() override {
        if (Peer < 0) return 0;
        return static_cast<std::uint8_t>((PeerDtr ? LineDsr | LineDcd : 0) | (PeerRts ? LineCts : 0));
    }

    int WaitDescriptor() override { return Wait.Descriptor(); }

    std::uint64_t SignsOfLife() const override { return Told; }

    std::string Describe() const override {
        std::string d = "nullmodem";
        if (!Setting.Server.empty()) d += " server:" + Setting.Server;
        d += " port:" + std::to_string(Setting.Port);
        if (!Setting.Bind.empty()) d += " bind:" + Setting.Bind;
        if (Setting.Transparent) d += " transparent:1";
        return d;
    }

  private:
    // The listening side takes one caller at a time on trial, until it has told its lines;
    // the next callers wait their turn meanwhile. What a caller sends before its lines is
    // none of the game's.
    void AcceptPeer(std::vector<std::uint8_t>& in) {
        if (Caller < 0) {
            Caller = tcp::Accept(Listener);
            if (Caller < 0) return;
            if (Setting.Transparent) {
                // Nothing is owed on a line without framing: the first caller has it.
                const int fd = Caller;
                Caller = -1;
                Plugged(fd);
                return;
            }
            Wait.Watch(Caller);
            Decode.Reset();
            CallerSince = Now();
        }
        Received.clear();
        const bool open = ReadArrived(Caller, Descriptor::Socket, Received);
        std::vector<std::uint8_t> dropped;
        bool dtr = false, rts = false;
        for (std::size_t i = 0; i < Received.size(); ++i) {
            if (!Decode.Take(&Received[i], 1, dropped, dtr, rts)) continue;
            const int fd = Caller;
            Wait.Forget(Caller);
            Caller = -1;
            Plugged(fd);
            PeerDtr = dtr;
            PeerRts = rts;
            Decode.Take(Received.data() + i + 1, Received.size() - i - 1, in, PeerDtr, PeerRts);
            return;
        }
        if (!open || Now() - CallerSince >= GreetingMicros) DropCaller();
    }

    void DropCaller() {
        Wait.Forget(Caller);
        tcp::Close(Caller);
    }

    void ConnectToPeer() {
        if (Attempt >= 0) {
            switch (tcp::CheckConnect(Attempt)) {
            case tcp::Connect::Pending: return;
            case tcp::Connect::Done: {
                const int fd = Attempt;
                Wait.Forget(Attempt);
                Attempt = -1;
                Plugged(fd);
                return;
            }
            case tcp::Connect::Failed: DropAttempt(); break;
            }
        }
        if (Now() < NextTry) return;
        if (Addresses.empty()) {
            std::string error;
            tcp::Lookup::State state = Find.Check(Addresses, error);
            if (state == tcp::Lookup::State::Idle) {
                Find.Start(Setting.Server, Setting.Port);
                state = Find.Check(Addresses, error);
            }
            if (state == tcp::Lookup::State::Busy) return;
            if (state == tcp::Lookup::State::Failed || Addresses.empty()) {
                NextTry = Now() + RetryMicros;
                return;
            }
        }
        NextTry = Now() + RetryMicros;
        // Each try takes the next address of the host, so one that is not answering does not
        // hold the others up.
        const tcp::Address& to = Addresses[NextAddress++ % Addresses.size()];
        Attempt = tcp::StartConnect(to);
        if (Attempt >= 0) Wait.Watch(Attempt, true);
        // Addresses are looked up again after a round of them, in case the host moved.
        if (NextAddress % Addresses.size() == 0) Addresses.clear();
    }

    void DropAttempt() {
        Wait.Forget(Attempt);
        tcp::Close(Attempt);
    }

    void Plugged(int fd) {
        Peer = fd;
        Wait.Watch(Peer);
        Decode.Reset();
        Out.Clear();
        // A peer that never tells its lines (transparent framing, a plain program) is taken
        // as ready.
        PeerDtr = PeerRts = true;
        if (!Setting.Transparent) TellLines();
    }

    void TellLines() {
        LastTold = Now();
        Framed.clear();
        FrameLineState(Dtr, Rts, Framed);
        if (!Out.Send(Peer, Framed.data(), Framed.size())) Hang();
    }

    void Hang() {
        if (Peer < 0) return;
        Wait.Forget(Peer);
        tcp::Close(Peer);
        Out.Clear();
        NextTry = Now() + RetryMicros;
    }

    ComSetting Setting;
    int Listener = -1;
    int Peer = -1;
    int Attempt = -1;
    int Caller = -1; // on trial, not yet on the line
    std::uint64_t CallerSince = 0;
    std::uint64_t LastTold = 0;
    std::uint64_t Told = 0; // line states heard from the peers
    std::uint64_t NextTry = 0;
    tcp::Lookup Find;
    std::vector<tcp::Address> Addresses;
    std::size_t NextAddress = 0;
    tcp::Waiter Wait;
    Outbox Out{Descriptor::Socket};
    Unframer Decode;
    std::vector<std::uint8_t> Received, Framed;
    bool Dtr = false, Rts = false;
    bool PeerDtr = false, PeerRts = false;
};

} // namespace

std::unique_ptr<ComLine> MakeNullModemLine(const ComSetting& setting, std::string& error) {
    auto line = std::make_unique<NullModemLine>(setting);
    if (!line->Open(error)) return nullptr;
    return line;
}

} // namespace machine::detail
