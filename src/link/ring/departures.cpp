#include "link/ring/departures.h"

#include <algorithm>

#include "link/net/netdriver.h"
#include "link/net/netstations.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"

namespace {

// A wait this long is a stall: the station starts telling the others how it stands, every
// StatusEveryMicros (and at once after a decision, for the decider to see it in the round).
constexpr std::uint64_t StallMicros = 250000;
constexpr std::uint64_t StatusEveryMicros = 100000;
constexpr std::uint64_t DecisionEveryMicros = 100000;
// A decider counts only what the others said this lately.
constexpr std::uint64_t FreshMicros = 600000;
// The decider waits at most this long for the watchers (stations out of the ring) to be in
// the new round before it frees the ring; the members it waits for as long as the link lasts.
constexpr std::uint64_t WatchersWaitMicros = 1000000;
// A station that hears the game in a later round waits this long for its decision.
constexpr std::uint64_t LeftBehindMicros = 1000000;

std::uint16_t Bit(int slot) {
    return static_cast<std::uint16_t>(1u << (slot - 1));
}

struct Standing {
    bool Have = false;
    std::uint8_t Round = 0;
    std::uint32_t Frame = 0;
    NoteRecord Record;
    std::uint64_t At = 0;
};

struct Departures {
    bool Active = false;
    std::uint32_t Base = 0;
    std::uint8_t Round = 0;
    int Me = 0;
    int Players = 0;
    std::uint16_t Gone = 0;
    std::uint32_t Gathering = 0;
    RingMembers Members{};
    NoteRecord LastRecord; // of frame Gathering - 1
    std::uint64_t HeardAt[17] = {};
    Standing Said[17];
    // The decision followed last.
    bool Decided = false;
    RingNote Decision;
    std::uint32_t GoneAt[17] = {}; // the frame each station given up left at
    // This station frees the new round's ring once every station is in it.
    bool Opening = false;
    std::uint64_t DecidedAt = 0;
    std::uint64_t StatusSentAt = 0;
    std::uint64_t DecisionSentAt = 0;
    bool StatusDue = false;
    LinkOutcome Pending = LinkOutcome::Done;
    // When a packet of a later round came, its decision not (yet): a station left behind.
    std::uint64_t LaterRoundSince = 0;
};
Departures D;
RingNoteWatcher Watcher = nullptr;

std::uint64_t Now() {
    return machine::RealTimeMicros();
}

std::uint64_t SilenceMicros() {
    return std::min<std::uint64_t>(DepartureSilenceMicros, std::uint64_t{LinkTimeoutSeconds()} * 500000u);
}

bool Member(int s) {
    return s >= 1 && s <= D.Players && D.Members[s] && !(D.Gone & Bit(s));
}

void SendStatus(std::uint64_t now) {
    RingNote n;
    n.Kind = RingNoteKind::Status;
    n.Round = D.Round;
    n.Frame = D.Gathering;
    n.Record = D.LastRecord;
    SendRingNote(n);
    D.StatusSentAt = now;
    D.StatusDue = false;
}

void SendDecision(std::uint64_t now) {
    SendRingNote(D.Decision);
    D.DecisionSentAt = now;
}

// Follows a decision; Rearranged, or Lost when this station cannot go on from where it is.
LinkOutcome Follow(const RingNote& d) {
    if (d.Gone & Bit(D.Me)) return LinkOutcome::Lost; // the others went on without us
    // Frame d.Frame is gathered again; the one before it is gathered or comes with it.
    const bool here = D.Gathering == d.Frame;
    const bool behind = D.Gathering + 1 == d.Frame && d.Record.Known;
    if (!here && !behind) return LinkOutcome::Lost;
    for (int s = 1; s <= 16; ++s)
        if ((d.Gone & Bit(s)) && !(D.Gone & Bit(s))) D.GoneAt[s] = d.Frame;
    D.Gone = d.Gone;
    D.Round = d.Round;
    D.Decision = d;
    D.Decided = true;
    D.DecidedAt = Now();
    KeepToGame(D.Base | D.Round);
    RingReopen(d.Opener);
    D.Opening = d.Opener == D.Me;
    D.StatusDue = true;
    D.LaterRoundSince = 0;
    return LinkOutcome::Rearranged;
}

void Take(int slot, const RingNote& n, std::uint64_t now) {
    switch (n.Kind) {
    case RingNoteKind::Status:
        D.Said[slot] = {true, n.Round, n.Frame, n.Record, now};
        break;
    case RingNoteKind::Decision:
        // A later round than ours, from a station it does not give up, that gives up at least
        // whom we did.
        if (D.Pending != LinkOutcome::Done) break;
        if (static_cast<std::uint8_t>(n.Round - D.Round) >= 128 || n.Round == D.Round) break;
        if ((n.Gone & D.Gone) != D.Gone || (n.Gone & Bit(slot))) break;
        if (n.Opener > D.Players) break;
        D.Pending = Follow(n);
        break;
    default:
        if (Watcher && Watcher(slot, n) && D.Pending == LinkOutcome::Done) D.Pending = LinkOutcome::Lost;
        break;
    }
}

// The decider's part once a member has been silent too long: when every other member still
// heard has said how it stands in this round, the silent ones are out from the latest frame
// any of them gathers.
void Decide(std::uint16_t silent, std::uint64_t now) {
    std::uint32_t latest = D.Gathering;
    const NoteRecord* record = nullptr;
    for (int s = 1; s <= D.Players; ++s) {
        if (s == D.Me || !Member(s) || (silent & Bit(s))) continue;
        const Standing& t = D.Said[s];
        if (!t.Have || t.Round != D.Round || now - t.At > FreshMicros) return; // not yet
        latest = std::max(latest, t.Frame);
    }
    // The inputs of the frame before it, from a station that has gathered it.
    if (D.Gathering == latest) record = &D.LastRecord;
    for (int s = 1; !record && s <= D.Players; ++s)
        if (s != D.Me && Member(s) && !(silent & Bit(s)) && D.Said[s].Frame == latest)
            record = &D.Said[s].Record;
    RingNote d;
    d.Kind = RingNoteKind::Decision;
    d.Round = static_cast<std::uint8_t>(D.Round + 1);
    d.Gone = static_cast<std::uint16_t>(D.Gone | silent);
    d.Opener = static_cast<std::uint8_t>(D.Me);
    d.Frame = latest;
    if (record && record->Known) d.Record = *record;
    D.Pending = Follow(d);
    if (D.Pending == LinkOutcome::Rearranged) SendDecision(now);
}

// The decider frees the new ring once the members (and, for a while, the watchers heard
// lately) are in the round.
void Open(std::uint64_t now) {
    const bool watchersToo = now - D.DecidedAt < WatchersWaitMicros;
    for (int s = 1; s <= D.Players; ++s) {
        if (s == D.Me || (D.Gone & Bit(s))) continue;
        const bool member = Member(s);
        if (!member && (!watchersToo || now - D.HeardAt[s] > FreshMicros)) continue;
        const Standing& t = D.Said[s];
        if (!t.Have || t.Round != D.Round) {
            if (now - D.DecisionSentAt >= DecisionEveryMicros) SendDecision(now);
            return;
        }
    }
    D.Opening = false;
    SendNetMessage(RingFree, RingFree, RingFree);
}

} // namespace

void DeparturesStart(std::uint32_t game, int localSlot, int players) {
    D = Departures{};
    D.Active = true;
    D.Base = game & ~machine::IpxRoundBits;
    D.Round = static_cast<std::uint8_t>(game & machine::IpxRoundBits);
    D.Me = localSlot;
    D.Players = std::clamp(players, 0, 16);
    const std::uint64_t now = Now();
    for (std::uint64_t& t : D.HeardAt) t = now;
}

void DeparturesStop() {
    D = Departures{};
}

bool DeparturesActive() {
    return D.Active;
}

void DeparturesGathering(std::uint32_t frame, const RingMembers& members) {
    if (!D.Active) return;
    D.Gathering = frame;
    D.Members = members;
    ReadRingNotes();
    // A decision read here is the frame's from its start: nothing gathered is to be undone.
    if (D.Pending == LinkOutcome::Rearranged) D.Pending = LinkOutcome::Done;
}

void DeparturesGathered(std::uint32_t frame, const NoteRecord& record) {
    if (!D.Active) return;
    D.Gathering = frame + 1;
    D.LastRecord = record;
}

void DeparturesHeard(const std::uint8_t node[6], std::uint32_t game) {
    if (!D.Active) return;
    const int s = StationSlot(node);
    if (s == 0) return;
    D.HeardAt[s] = Now();
    const auto round = static_cast<std::uint8_t>(game & machine::IpxRoundBits);
    if (game != 0 && (game & ~machine::IpxRoundBits) == D.Base && static_cast<std::uint8_t>(round - D.Round) < 128 &&
        round != D.Round && D.LaterRoundSince == 0)
        D.LaterRoundSince = Now();
}

bool DeparturesRoundAdmits(std::uint32_t game) {
    return !D.Active || game == 0 || game == (D.Base | D.Round);
}

void ReadRingNotes() {
    if (!D.Active) return;
    machine::IpxNote note;
    const std::uint64_t now = Now();
    while (PollNetNote(note)) {
        if ((note.Game & ~machine::IpxRoundBits) != D.Base) continue;
        const int slot = StationSlot(note.Sender);
        if (slot == 0 || slot == D.Me || (D.Gone & Bit(slot))) continue;
        RingNote n;
        if (!DecodeRingNote(note.Data, note.Size, n)) continue;
        D.HeardAt[slot] = now;
        Take(slot, n, now);
    }
}

LinkOutcome DeparturesTend(std::uint64_t quietMicros) {
    if (!D.Active) return LinkOutcome::Done;
    ReadRingNotes();
    if (D.Pending != LinkOutcome::Done) {
        const LinkOutcome e = D.Pending;
        D.Pending = LinkOutcome::Done;
        return e;
    }
    const std::uint64_t now = Now();
    // The others play a later round whose decision never reached us (it was taken while we
    // were silent): they gave us up.
    if (D.LaterRoundSince != 0 && now - D.LaterRoundSince >= LeftBehindMicros) return LinkOutcome::Lost;
    if (D.StatusDue || (quietMicros >= StallMicros && now - D.StatusSentAt >= StatusEveryMicros))
        SendStatus(now);
    if (D.Opening) {
        Open(now);
        return LinkOutcome::Done;
    }
    if (quietMicros < SilenceMicros()) return LinkOutcome::Done;
    std::uint16_t silent = 0;
    int decider = 0;
    for (int s = 1; s <= D.Players; ++s) {
        if (!Member(s) || s == D.Me) continue;
        if (now - D.HeardAt[s] >= SilenceMicros()) silent |= Bit(s);
    }
    for (int s = 1; s <= D.Players && decider == 0; ++s)
        if ((Member(s) || s == D.Me) && !(silent & Bit(s))) decider = s;
    // When every other member has fallen silent it is this station that is cut off, or the
    // network as a whole: the link time-out says so.
    bool anyHeard = false;
    for (int s = 1; s <= D.Players; ++s)
        if (Member(s) && s != D.Me && !(silent & Bit(s))) anyHeard = true;
    if (silent == 0 || !anyHeard || decider != D.Me) return LinkOutcome::Done;
    Decide(silent, now);
    const LinkOutcome e = D.Pending;
    D.Pending = LinkOutcome::Done;
    return e;
}

std::uint16_t DeparturesLeavingAt(std::uint32_t frame) {
    std::uint16_t leaving = 0;
    for (int s = 1; D.Active && s <= 16; ++s)
        if ((D.Gone & Bit(s)) && D.GoneAt[s] == frame) leaving |= Bit(s);
    return leaving;
}

bool DeparturesSettled(std::uint32_t frame, NoteRecord& record) {
    if (!D.Active || !D.Decided || D.Decision.Frame != frame + 1 || !D.Decision.Record.Known) return false;
    record = D.Decision.Record;
    return true;
}

std::uint16_t DeparturesGone() {
    return D.Gone;
}

void WatchRingNotes(RingNoteWatcher watcher) {
    Watcher = watcher;
}

void SendRingNote(const RingNote& note) {
    const std::vector<std::uint8_t> bytes = EncodeRingNote(note);
    SendNetNote(bytes.data(), bytes.size());
}
