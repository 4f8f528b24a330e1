#include "frontend/netgame/hubbattle.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/io/input.h"
#include "battle/io/inputsources.h"
#include "battle/net/netbattle.h"
#include "battle/net/prediction.h"
#include "battle/state/state.h"
#include "frontend/games/linkscreen.h"
#include "frontend/netgame/noteframes.h"
#include "frontend/netgame/outofstep.h"
#include "link/waits/battlewait.h"
#include "link/waits/linkwait.h"
#include "machine/options.h"
#include "machine/pc/clock.h"

namespace {

constexpr std::uint8_t KeyEsc = 27;
// While a set is late the inputs go again this often (a lost message costs only this).
constexpr std::uint64_t ResendMicros = 15000;
bool Tracing() {
    return !machine::Options.Trace.empty();
}

bool IsShipSlot(int slot) {
    return slot >= 1 && slot <= ShipSlots;
}

// A set's inputs for the battle: the slots in the ring, in slot order.
FrameInputs SetInputs(const hub::HubSet& set) {
    return FrameFromNote(hub::SetRecord(set, InRing));
}

hub::Station* Hub = nullptr;
int Players = 0;
// Prediction (with --net-predict on): this station's own local delay.
bool Predicting = false;
int LocalDelay = 0;
// The own controls last given (what a frame without a given input repeats).
std::uint8_t OwnBits = 0;
// A 70 Hz frame, the pause a predicting station makes when the delay shrank.
constexpr std::uint64_t FrameMicros = 1000000 / 70;
RingNoteWatcher NoteWatcher = nullptr;

void Lost() {
    if (BattleLink.Lost) return;
    BattleLink.Lost = true;
    const LinkEvent why = Hub->LostEvent();
    if (why.Kind == LinkEventKind::Lost)
        ReportLinkLost(why);
    else
        std::fprintf(stderr, "drellvane: link lost: %s\n", why.Text.c_str());
}

void PredictedInputs(std::uint32_t f, FrameInputs& inputs);

// Key to own ship: the frames from the one whose Fill read a turn key pressed (this station's
// own ship not turning before) to the first one shown with the ship's heading changed. Watched
// at each frame's Fill, where the heading is what the frame shown last left.
struct TurnWatch {
    std::uint32_t PressedAt = 0; // 0: no turn pending
    std::int16_t Heading = 0;
    bool Turning = false;
    std::vector<std::uint32_t> Frames;

    void Start() { *this = TurnWatch{}; }
    void Look(std::uint32_t tick, std::uint8_t bits) {
        const int local = BattleState.LocalSlot;
        if (!IsShipSlot(local) || ObjectTable[local].Class == 0) return;
        const std::int16_t heading = ObjectTable[local].Heading;
        if (PressedAt != 0 && heading != Heading) {
            Frames.push_back(tick - 1 - PressedAt);
            PressedAt = 0;
        }
        Heading = heading;
        const bool turning = (bits & (BitTurnLeft | BitTurnRight)) != 0;
        if (turning && !Turning && PressedAt == 0) PressedAt = tick;
        Turning = turning;
    }
    void Say() const {
        if (Frames.empty()) return;
        std::vector<std::uint32_t> sorted = Frames;
        std::sort(sorted.begin(), sorted.end());
        std::fprintf(stderr, "drellvane: network: key to own ship: %zu turns, median %u frames, most %u\n",
                     sorted.size(), static_cast<unsigned>(sorted[sorted.size() / 2]),
                     static_cast<unsigned>(sorted.back()));
    }
};
TurnWatch Turns;

class HubSource final : public InputSource {
  public:
    std::uint32_t Frame = 0;
    std::uint64_t StartedAt = 0;
    std::uint64_t PhaseMicros = 0;
    int ShownDelay = -1;
    bool LocalDelayShown = false;
    // What the battle waited for: late sets and the time they cost, the largest offset used.
    std::uint32_t LateSets = 0;
    std::uint64_t LateMicros = 0;
    std::uint64_t PhaseMost = 0;

    void Start() {
        Frame = 0;
        StartedAt = machine::RealTimeMicros();
        PhaseMicros = 0;
        ShownDelay = -1;
        LocalDelayShown = false;
        LateSets = 0;
        LateMicros = 0;
        PhaseMost = 0;
    }

    bool Fill(FrameInputs& frame) override {
        if (Predicting) return FillPredicted(frame);
        std::uint8_t bits = 0;
        if (!SendOwnInputs(bits)) return true;
        if (!AwaitSet()) return true;
        const hub::HubSet& set = Hub->Set(Frame);
        TraceStationsLeaving(set.Gone, Frame);
        frame = SetInputs(set);
        Hub->Applied(Frame);
        OutOfStepGathered(Frame, frame);
        return true;
    }

    // The present frame of a predicted battle: the inputs are sent as with the delay alone
    // (the hub and the others cannot tell), but the battle runs ahead to this station's newest
    // own input less its local delay, the others' predicted where not heard yet.
    bool FillPredicted(FrameInputs& frame) {
        std::uint8_t bits = 0;
        if (!SendOwnInputs(bits)) return true;
        // The hub's delay is still what the inputs travel with; the player sees his own after
        // the local delay.
        if (!LocalDelayShown) {
            LocalDelayShown = true;
            if (Tracing())
                std::fprintf(stderr, "drellvane: network: own input shown after %d frames, the others' predicted\n",
                             LocalDelay);
        }
        OwnBits = bits;
        const std::uint32_t present = PredictedPresent();
        // The delay shrank: no own input for the present yet. It waits a frame for the next.
        while (Hub->NewestTarget() < present + static_cast<std::uint32_t>(LocalDelay) && !BattleLink.Lost) {
            const std::uint64_t until = machine::TimeMicros() + FrameMicros;
            while (machine::TimeMicros() < until)
                if (!Hub->WaitUntil(until)) {
                    Lost();
                    return true;
                }
            ++Frame;
            Hub->Send(Frame, bits, 0);
        }
        PredictedInputs(present, frame);
        return true;
    }

    // Before a predicted frame: no further ahead of the confirmed frames than the rewind keeps.
    bool AwaitRoom(std::uint32_t frame) {
        if (BattleLink.Lost || BattleLink.Left) return false;
        if (frame <= PredictedMost || Hub->NewestSet() >= frame - PredictedMost) return true;
        if (!Hub->Serve()) {
            Lost();
            return false;
        }
        return AwaitSet(frame - PredictedMost);
    }

  private:
    // What every frame begins with, predicted or not: the link served, the time kept, this
    // station's own controls and key read and sent with the hub's delay. False (the battle
    // lost) when the hub is gone.
    bool SendOwnInputs(std::uint8_t& bits) {
        const int local = BattleState.LocalSlot;
        ++Frame;
        if (!Hub->Serve()) {
            Lost();
            return false;
        }
        KeepTime();
        bits = IsShipSlot(local) ? OwnControlBits() : 0;
        const std::uint8_t key = TakeTypedKey();
        Turns.Look(Frame, bits);
        // A player no longer in the battle only watches: Esc stops that.
        if (IsShipSlot(local) && !InRing(local) && key == KeyEsc) BattleLink.Left = true;
        if (const std::uint8_t delay = Hub->DelayFor(Frame); delay != ShownDelay) {
            ShownDelay = delay;
            if (Tracing()) std::fprintf(stderr, "drellvane: network: input delay %d frames\n", delay);
        }
        Hub->Send(Frame, bits, key);
        return true;
    }

    // The offset into the frame at which this station takes its inputs, from the hub's lead.
    void KeepTime() {
        PhaseMicros = hub::TimeSyncOffset(PhaseMicros, Hub->Lead());
        PhaseMost = std::max(PhaseMost, PhaseMicros);
        if (PhaseMicros == 0) return;
        const std::uint64_t until = machine::TimeMicros() + PhaseMicros;
        while (machine::TimeMicros() < until)
            if (!Hub->WaitUntil(until)) return;
    }

    // Waits for this frame's set; the waiting line after a while, Esc leaves, the link
    // time-out (or the hub's going) loses the battle. False when there is no set to apply.
    bool AwaitSet() { return AwaitSet(Frame); }
    bool AwaitSet(std::uint32_t want) {
        if (Hub->NewestSet() >= want) return true;
        const std::uint64_t began = machine::RealTimeMicros();
        const std::uint64_t limit = std::uint64_t{LinkTimeoutSeconds()} * 1000000u;
        LinkWaitBegins();
        bool got = false;
        std::uint64_t resent = machine::TimeMicros();
        while (!got) {
            if (!Hub->WaitUntil(machine::TimeMicros() + ResendMicros / 3)) {
                Lost();
                break;
            }
            got = Hub->NewestSet() >= want;
            if (got) break;
            if (machine::TimeMicros() - resent >= ResendMicros) {
                Hub->Resend();
                resent = machine::TimeMicros();
            }
            if (LinkWaitLook(began)) {
                BattleLink.Left = true;
                Hub->Close(hub::HubRefusal::Left);
                break;
            }
            if (machine::RealTimeMicros() - began >= limit) {
                Hub->GiveUp(LinkSilentEvent("the hub"));
                Lost();
                break;
            }
        }
        LinkWaitEnds();
        ++LateSets;
        LateMicros += machine::RealTimeMicros() - began;
        return got;
    }
};

HubSource Source;

// Frame f's inputs with the battle at its start: the hub's set when held, else this station's
// own as given and every other station as last heard, no key.
void PredictedInputs(std::uint32_t f, FrameInputs& inputs) {
    if (f <= Hub->NewestSet() && Hub->HasSet(f)) {
        inputs = SetInputs(Hub->Set(f));
        return;
    }
    hub::HubSet p;
    const std::uint32_t newest = Hub->NewestSet();
    if (newest != 0 && Hub->HasSet(newest)) {
        const hub::HubSet& last = Hub->Set(newest);
        p.Present = last.Present;
        for (std::size_t s = 0; s < p.Slot.size(); ++s) p.Slot[s].Bits = last.Slot[s].Bits;
    } else {
        for (int s = 1; s <= Players && s <= hub::HubPlayersMost; ++s)
            p.Present = static_cast<std::uint16_t>(p.Present | 1u << (s - 1));
    }
    const int local = BattleState.LocalSlot;
    if (local >= 1 && local <= hub::HubPlayersMost) {
        hub::HubInput own;
        if (!Hub->OwnInput(f, own)) own = {OwnBits, 0};
        p.Slot[static_cast<std::size_t>(local - 1)] = own;
    }
    inputs = SetInputs(p);
}

std::uint32_t PredictedConfirmed() {
    return Hub->NewestSet();
}

std::uint32_t PredictedGoal() {
    const std::uint32_t newest = Hub->NewestTarget();
    return newest > static_cast<std::uint32_t>(LocalDelay) ? newest - static_cast<std::uint32_t>(LocalDelay) : 0;
}

void PredictedConfirmedFrame(std::uint32_t f, const FrameInputs& inputs) {
    if (Hub->HasSet(f)) TraceStationsLeaving(Hub->Set(f).Gone, f);
    // The set the next sends' delay comes from stays.
    Hub->Applied(std::min(f, Source.Frame > 1 ? Source.Frame - 1 : 1u));
    OutOfStepGathered(f, inputs);
}

bool PredictedRoom(std::uint32_t f) {
    return Source.AwaitRoom(f);
}

const FramePrediction Prediction{PredictedConfirmed, PredictedInputs, PredictedGoal, PredictedConfirmedFrame,
                                 PredictedRoom};

// The newest checkpoint whose hash went to the hub.
std::uint32_t HashSent = 0;

void SendNote(const RingNote& note) {
    // The hub relays hashes only, each once and in order (they travel reliably: the ring's
    // repeats of older ones are not needed); each station compares the others' with its own.
    if (note.Kind != RingNoteKind::Hash || note.Frame <= HashSent) return;
    HashSent = note.Frame;
    Hub->SendHash(note.Frame, note.Hash);
}

void WatchNotes(RingNoteWatcher watcher) {
    NoteWatcher = watcher;
}

std::uint16_t GoneSoFar() {
    return Hub != nullptr ? Hub->Gone() : 0;
}

} // namespace

void PlugHubIntoBattle(hub::Station& station, int players) {
    BattleLink = BattleLinkPort{};
    Hub = &station;
    Players = players;
    HashSent = 0;
    BattleLink.Source = &Source;
    Predicting = machine::Options.NetPredict;
    LocalDelay = Predicting ? machine::Options.NetDelay : 0;
    OwnBits = 0;
    if (Predicting) BattleLink.Predict = &Prediction;
    BattleLink.SharedDraw = station.Draw();
    OutOfStepTransport transport;
    transport.Send = SendNote;
    transport.Watch = WatchNotes;
    transport.Gone = GoneSoFar;
    PlugOutOfStepWatch(players, transport);
    station.ListenToHashes([](int slot, std::uint32_t frame, std::uint64_t hash) {
        if (NoteWatcher == nullptr) return;
        RingNote n;
        n.Kind = RingNoteKind::Hash;
        n.Frame = frame;
        n.Hash = hash;
        NoteWatcher(slot, n);
    });
}

bool HubBattleStarts() {
    switch (Hub->Ready()) {
    case LinkOutcome::Done:
        Source.Start();
        Turns.Start();
        return true;
    case LinkOutcome::Left: BattleLink.Left = true; return false;
    default: Lost(); return false;
    }
}

void HubBattleEnds() {
    if (BattleLink.Left || BattleLink.OutOfStepAt != 0) {
        // The others play on without this station (or stop too): they are not kept waiting
        // for its inputs while it shows its announcement.
        Hub->Close(hub::HubRefusal::Left);
    } else if (!BattleLink.Lost) {
        // The battle ended here after the frame it ends on everywhere: the inputs the others
        // still need for it go again, in case the last message was lost.
        for (int k = 0; k < 3 && Hub->Serve(); ++k) {
            Hub->Resend();
            Hub->WaitUntil(machine::TimeMicros() + ResendMicros);
        }
    }
    const double seconds = static_cast<double>(machine::RealTimeMicros() - Source.StartedAt) / 1e6;
    if (Predicting) {
        const PredictionCount n = PredictionCounts();
        std::fprintf(stderr,
                     "drellvane: network: prediction: %llu frames simulated again, %.1f a second; %llu of %llu "
                     "confirmed frames corrected; %.1f frames ahead on average\n",
                     static_cast<unsigned long long>(n.Resimulated),
                     seconds > 0 ? static_cast<double>(n.Resimulated) / seconds : 0.0,
                     static_cast<unsigned long long>(n.Corrected), static_cast<unsigned long long>(n.Confirmed),
                     n.Live > 0 ? static_cast<double>(n.Ahead) / static_cast<double>(n.Live) : 0.0);
    }
    if (!Tracing()) return;
    Turns.Say();
    std::fprintf(stderr, "drellvane: network: %u frames played in %.1f s, %.1f frames a second\n",
                 static_cast<unsigned>(Source.Frame), seconds,
                 seconds > 0 ? static_cast<double>(Source.Frame) / seconds : 0.0);
    std::fprintf(
        stderr,
        "drellvane: network: %u sets late, %.1f ms waited for them; time sync offset at most %.1f ms\n",
        static_cast<unsigned>(Source.LateSets), static_cast<double>(Source.LateMicros) / 1000.0,
        static_cast<double>(Source.PhaseMost) / 1000.0);
}

void UnplugHub() {
    if (Hub != nullptr) Hub->ListenToHashes(nullptr);
    UnplugOutOfStepWatch();
    BattleLink = BattleLinkPort{};
    Hub = nullptr;
    NoteWatcher = nullptr;
}
