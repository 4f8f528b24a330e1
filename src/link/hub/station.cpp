/*
 * Plays a station's part against the hub: it joins a game, sends this player's inputs ahead of
 * time and takes back the finished sets. Join must end in Done before Ready is called, because
 * Ready starts both buffers from the roster's player count and delay, and the battle calls follow
 * once Go has come. There Send puts an input on a later frame in StationInputs, while Serve and
 * WaitUntil hand arriving sets to StationSets::Take, whose newest frame then trims what is still
 * to be sent. Hub events come through Station::Next; a lost hub is recorded in IsLost and LostWhy,
 * which the other calls go by.
 */
#include "link/hub/station.h"

#include <algorithm>

#include "link/namerecord.h"
#include "link/waits/linkwait.h"
#include "machine/net/join_proof.h"
#include "machine/pc/clock.h"
#include "services/keyboard.h"

namespace hub {

namespace {

constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t KeySpace = ' ';
// How long one look at the link waits while the join's screen is shown (about a retrace).
constexpr std::uint64_t LookMicros = 14000;

// Slots count from 1, so slot 1 is bit 0 and slot 16 is 0x8000. Slot 0 must not come in: the shift
// would be negative.
std::uint16_t Bit(int slot) {
    return static_cast<std::uint16_t>(1u << (slot - 1));
}

// The proof of the word (zeros when the station has none); false when it cannot be made.
bool JoinProofOf(const std::string& word, const std::array<std::uint8_t, HubSaltBytes>& salt,
                 const std::array<std::uint8_t, HubNonceBytes>& nonce,
                 std::array<std::uint8_t, HubProofBytes>& proof, std::string& error) {
    // Zeroed before anything can fail, so the caller has a defined proof on each way out, and a
    // station without a word sends zeros.
    proof.fill(0);
    if (word.empty()) return true;
    machine::JoinSalt s;
    machine::JoinNonce n;
    // std::copy does not check the room at its target, so the wire's arrays must be no longer than
    // the machine's types.
    std::copy(salt.begin(), salt.end(), s.begin());
    std::copy(nonce.begin(), nonce.end(), n.begin());
    machine::JoinKey key;
    // The key depends on the word and the salt alone; the nonce goes only into the proof made from
    // it. The join's loop stands still while the key is derived.
    if (!machine::DeriveJoinKey(word, s, key, error)) return false;
    const machine::JoinProof p = machine::ProveJoin(key, n);
    std::copy(p.begin(), p.end(), proof.begin());
    return true;
}

} // namespace

// ---- What to send ------------------------------------------------------------------------

void StationInputs::Start(std::uint8_t firstDelay) {
    // Frames 1 to firstDelay get empty inputs, since no key press can reach them in time. With a
    // delay of 3 these are frames 1, 2 and 3, and what is pressed in frame 1 goes to frame 4.
    First = 1;
    Sent.assign(firstDelay, HubInput{});
    Keys.clear();
}

void StationInputs::Frame(std::uint32_t f, std::uint8_t delay, std::uint8_t bits, std::uint8_t key) {
    // Queued before the early return below, so a key pressed in a frame that adds no target is
    // kept for a later one.
    if (key != 0) Keys.push_back(key);
    const std::uint32_t target = f + delay;
    const std::uint32_t newest = Newest();
    if (target <= newest) return; // the delay shrank: what was sent stands
    // Normally 1. If the delay grows from 3 to 5 at frame 10, the newest target is 12 and the new
    // one 15, so 13, 14 and 15 all get the current bits and no frame is left without input. If it
    // shrinks to 2, the target is 12 again and nothing is added.
    const std::uint32_t count = target - newest;
    for (std::uint32_t k = 0; k < count; ++k) Sent.push_back({bits, 0});
    // Waiting keys go on the newest targets, the oldest key first; the current key last.
    const std::size_t n = std::min<std::size_t>(Keys.size(), count);
    // Each target carries one key. With three new targets and two waiting keys, the last two
    // targets get them; with one target and two keys, the older goes now and the newer waits for a
    // later frame.
    for (std::size_t k = 0; k < n; ++k) {
        Sent[Sent.size() - n + k].Key = Keys.front();
        Keys.pop_front();
    }
}

void StationInputs::Held(std::uint32_t frame) {
    // The newest target stays: a message carries at least one input (the hub has no use for
    // it then, but the message still says which sets this station holds).
    while (Sent.size() > 1 && First <= frame) {
        // Both move together, because Sent's front is always the input for frame First. With
        // frames 5 to 8 waiting, Held(6) leaves 7 and 8; Held(9) leaves 8 alone.
        Sent.pop_front();
        ++First;
    }
}

// Repeats the inputs not yet covered by a set, so a lost message is made good by the next one.
// When there are more than HubInputsMost, the oldest go first and the newer ones wait until Held
// has made room.
HubMessage StationInputs::Message() const {
    HubMessage m;
    m.Kind = HubKind::Inputs;
    m.First = First;
    const std::size_t n = std::min(Sent.size(), HubInputsMost);
    m.Inputs.assign(Sent.begin(), Sent.begin() + static_cast<std::ptrdiff_t>(n));
    return m;
}

// Looks up what this station itself has sent for a frame. It answers only within First ..
// Newest(); frames already dropped by Held give false and leave `input` as it was.
bool StationInputs::Input(std::uint32_t frame, HubInput& input) const {
    if (frame < First || frame > Newest() || Sent.empty()) return false;
    input = Sent[frame - First];
    return true;
}

// ---- What comes back ---------------------------------------------------------------------

void StationSets::Start(int players) {
    All = 0;
    // One bit for each player: three players give 0x0007.
    for (int s = 1; s <= players && s <= HubPlayersMost; ++s) All |= Bit(s);
    GoneSoFar = 0;
    NewestFrame = 0;
    LatestLead = 0;
    Sets.clear();
}

StationSets::Taken StationSets::Take(const HubMessage& m, std::uint32_t newestTarget) {
    // With at least one set and First at 1 or more, the subtraction for `last` cannot go below
    // zero.
    if (m.Kind != HubKind::Sets || m.Sets.empty() || m.First < 1) return Taken::Nonsense;
    const std::uint32_t last = m.First + static_cast<std::uint32_t>(m.Sets.size()) - 1;
    // The hub cannot finish a frame this station has given nothing for; it sends from the
    // frame after the newest this station acknowledged, never past what it holds.
    if (last > newestTarget || m.First > NewestFrame + 1) return Taken::Nonsense;
    // Checked whole before anything is kept.
    std::uint16_t gone = GoneSoFar;
    // The first pass only checks. `gone` runs along as a copy, so a set is also held against the
    // removals announced earlier in the same message, while GoneSoFar stays untouched if a later
    // set fails.
    for (std::uint32_t k = 0; k < m.Sets.size(); ++k) {
        const std::uint32_t frame = m.First + k;
        const HubSet& s = m.Sets[k];
        // Sets are sent again until acknowledged, so repeats are normal. One still held must be
        // the same as before; one already forgotten can no longer be compared and is passed over.
        if (frame <= NewestFrame) {
            const auto held = Sets.find(frame);
            if (held != Sets.end() && !(held->second == s)) return Taken::Nonsense;
            continue;
        }
        if (s.Delay < 1 || s.Delay > StationDelayMost) return Taken::Nonsense;
        // No bit may stand for a player the roster does not have.
        if ((s.Present | s.Gone) & ~All) return Taken::Nonsense;
        // A player is either present or given up in a set, and once given up is not named again.
        // With three players of whom number 2 went earlier, a set must name exactly 1 and 3
        // (0x0005).
        if ((s.Present & s.Gone) != 0 || ((s.Present | s.Gone) & gone) != 0) return Taken::Nonsense;
        // Every station still in the game is either heard or given up in each set.
        if ((s.Present | s.Gone | gone) != All) return Taken::Nonsense;
        gone |= s.Gone;
    }
    // Taken from a message of mere repeats too, but only once the whole message has passed the
    // checks.
    LatestLead = m.Lead;
    bool added = false;
    // First is at most NewestFrame + 1 and the frames follow one another, so the sets are added
    // without a gap and NewestFrame grows by one each time.
    for (std::uint32_t k = 0; k < m.Sets.size(); ++k) {
        const std::uint32_t frame = m.First + k;
        if (frame <= NewestFrame) continue;
        HubSet s = m.Sets[k];
        // Only the present slots travel: the others' inputs are nothing.
        for (int slot = 1; slot <= HubPlayersMost; ++slot)
            if ((s.Present & Bit(slot)) == 0) s.Slot[slot - 1] = HubInput{};
        GoneSoFar |= s.Gone;
        Sets[frame] = s;
        NewestFrame = frame;
        added = true;
    }
    return added ? Taken::New : Taken::Nothing;
}

// Drops the sets before `frame` and keeps `frame` itself. NewestFrame stays, so a late repeat of a
// dropped set is still known as old.
void StationSets::Forget(std::uint32_t frame) {
    Sets.erase(Sets.begin(), Sets.lower_bound(frame));
}

// Turns a set into a record with its entries in slot order. A player given up in this very set
// gets an entry with no input and the last field true; one given up in an earlier set gets none.
// Slots for which inRing says false are left out.
NoteRecord SetRecord(const HubSet& set, const std::function<bool(int slot)>& inRing) {
    NoteRecord r;
    r.Known = true;
    for (int s = 1; s <= HubPlayersMost; ++s) {
        const bool gone = (set.Gone & Bit(s)) != 0;
        const bool present = (set.Present & Bit(s)) != 0;
        if (!(gone || present) || !inRing(s)) continue;
        const std::uint8_t slot = static_cast<std::uint8_t>(s);
        if (gone)
            r.Inputs.push_back({slot, 0, 0, true});
        else
            r.Inputs.push_back({slot, set.Slot[s - 1].Bits, set.Slot[s - 1].Key, false});
    }
    return r;
}

// Works out the next offset from the present one and the lead the hub reported, which counts in
// steps of 100 microseconds. A lead of 10 is 1000 microseconds and adds 1000 / 70 = 14, up to
// TimeSyncMostMicros. A lead of 3 is 300, not above the deadband, so the offset shrinks by 5
// instead.
std::uint64_t TimeSyncOffset(std::uint64_t offset, std::int16_t lead) {
    // Leads under this are the noise of the measurement.
    constexpr std::int64_t DeadbandMicros = 300;
    constexpr std::uint64_t DecayMicros = 5;
    // Signed and 64 bits wide, so that a negative lead stays negative and falls to the decay
    // below; only a positive value is made unsigned.
    const std::int64_t micros = std::int64_t{lead} * 100;
    if (micros > DeadbandMicros)
        return std::min<std::uint64_t>(offset + static_cast<std::uint64_t>(micros) / 70, TimeSyncMostMicros);
    // The comparison keeps the unsigned offset from wrapping below zero.
    return offset > DecayMicros ? offset - DecayMicros : 0;
}

// The reason is a number off the wire. One that has no line here, known or not, gives an empty
// string, which Next reports as a plain close.
std::string RefusalLine(std::uint32_t reason) {
    switch (static_cast<HubRefusal>(reason)) {
    case HubRefusal::WrongVersion: return "The hub runs another version of the game: no join";
    case HubRefusal::Full: return "The game is full: it has its 16 players";
    case HubRefusal::Started: return "game already started";
    case HubRefusal::WrongPassword: return "Wrong password: the hub wants the game's word (--net-password)";
    case HubRefusal::BadMessage: return "The hub did not understand this station";
    case HubRefusal::HubClosed: return "The hub has closed the game";
    case HubRefusal::TooSlow: return "The hub gave up waiting for this station's join";
    case HubRefusal::Left:
    case HubRefusal::None: break;
    }
    return "";
}

// ---- The station -------------------------------------------------------------------------

Station::~Station() {
    if (Link.IsOpen()) Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
}

// Leaves IsLost alone: going by one's own choice is not a loss.
void Station::Close(HubRefusal reason) {
    if (Link.IsOpen()) Link.Close(static_cast<std::uint32_t>(reason));
}

// The first reason stands. A later call changes nothing, so LostWhy names what ended the link and
// not what followed from it.
void Station::Lose(const LinkEvent& why) {
    if (IsLost) return;
    IsLost = true;
    LostWhy = why;
    if (Link.IsOpen()) Link.Close(static_cast<std::uint32_t>(HubRefusal::Left));
}

void Station::SendReliable(const HubMessage& m) {
    const std::vector<std::uint8_t> bytes = EncodeHubMessage(m, HubDirection::ToHub);
    Link.Send(0, machine::HubChannel::Reliable, bytes.data(), bytes.size());
}

// Measured on the real-time clock from the last connect or message event. A clock reading at or
// before HeardAt counts as no silence.
std::uint64_t Station::SilentMicros() const {
    const std::uint64_t now = machine::RealTimeMicros();
    return now > HeardAt ? now - HeardAt : 0;
}

// The next event of the hub's connection, at most until `untilMicros`. A closed or silent
// connection loses the hub; what comes from anywhere else is not looked at.
bool Station::Next(machine::HubEvent& e, std::uint64_t untilMicros) {
    // False means nothing to look at, or a hub already lost. The event that loses the hub still
    // returns true, so callers test IsLost in both cases.
    if (IsLost) return false;
    // Zero means take what is there without waiting.
    const bool got = untilMicros == 0 ? Link.Poll(e) : Link.Wait(e, untilMicros);
    if (!got) return false;
    if (e.Peer != 0) return false;
    switch (e.What) {
    case machine::HubEvent::Kind::Connected:
    case machine::HubEvent::Kind::Message: HeardAt = machine::RealTimeMicros(); return true;
    case machine::HubEvent::Kind::Disconnected: {
        const std::string line = RefusalLine(e.Reason);
        Lose(line.empty() ? LinkClosedEvent("the hub") : LinkEvent{LinkEventKind::Refused, line});
        return true;
    }
    case machine::HubEvent::Kind::TimedOut: Lose(LinkSilentEvent("the hub")); return true;
    case machine::HubEvent::Kind::Failed:
        Lose({LinkEventKind::Refused, "Cannot reach the hub: " + e.Error});
        return true;
    }
    return false;
}

// Runs the join's screen until the roster is in (Done), the player presses Esc (Left) or the hub
// is lost or refuses. Each round reads the keys, calls Tick and then waits at most LookMicros for
// one event, so the screen stays alive while nothing arrives.
LinkOutcome Station::Join(const StationJoin& join, NetRoster& roster, const LinkListener& report) {
    roster = NetRoster{};
    // Cleared so that a loss or a number from an earlier join does not end this one.
    IsLost = false;
    Slot = 0;
    const auto say = [&report](const std::string& line) { report({LinkEventKind::Line, line}); };
    say("Establishing network link");
    say("~~~~~~~~~~~~~~~~~~~~~~~~~");
    say("");
    machine::HubTimeouts t;
    // Limited to 60 before the multiplication, so the product is at most 60000 and cannot
    // overflow.
    t.DropMillis = std::min<std::uint32_t>(LinkTimeoutSeconds(), 60) * 1000;
    Link.SetTimeouts(t);
    std::string error;
    if (!Link.Connect(join.Host, join.Port, HubHello, error)) {
        report({LinkEventKind::Refused, "Cannot reach the hub: " + error});
        return LinkOutcome::Refused;
    }
    // Silence counts from here until the hub is first heard.
    HeardAt = machine::RealTimeMicros();
    // Where it ends, the player has been told why.
    const auto lost = [&]() {
        // Tells the player the reason and turns its kind into the outcome: Lost stays Lost,
        // anything else is Refused.
        report(LostWhy);
        return LostWhy.Kind == LinkEventKind::Lost ? LinkOutcome::Lost : LinkOutcome::Refused;
    };
    const auto nonsense = [&]() {
        Lose({LinkEventKind::Refused, "The hub said something that makes no sense"});
        return lost();
    };
    bool connected = false;
    bool closeSent = false;
    for (;;) {
        while (KeyPressed()) {
            const std::uint8_t k = ReadKey();
            if (k == KeyEsc) {
                Close(HubRefusal::Left);
                return LinkOutcome::Left;
            }
            // Only player 1 may close the join, and one Close is enough: further presses of space
            // send nothing.
            if (k == KeySpace && Slot == 1 && !closeSent) {
                HubMessage c;
                c.Kind = HubKind::Close;
                SendReliable(c);
                closeSent = true;
            }
        }
        if (join.Tick) join.Tick();
        machine::HubEvent e;
        if (!Next(e, machine::TimeMicros() + LookMicros)) {
            if (IsLost) return lost();
            continue;
        }
        if (IsLost) return lost();
        if (e.What == machine::HubEvent::Kind::Connected) {
            connected = true;
            continue;
        }
        if (e.What != machine::HubEvent::Kind::Message || !connected) continue;
        HubMessage m;
        if (!DecodeHubMessage(e.Data.data(), e.Data.size(), HubDirection::ToStation, m)) return nonsense();
        switch (m.Kind) {
        case HubKind::Challenge: {
            // A station that already has its number has joined, so a further challenge has no
            // place.
            if (Slot != 0) return nonsense();
            HubMessage j;
            j.Kind = HubKind::Join;
            j.Player.Class = join.Class;
            NameRecord(join.Name.substr(0, 20), j.Player.Name.data());
            j.ComputerShips = join.ComputerShips;
            if (m.PasswordAsked && join.Password.empty()) {
                // Without a word there is nothing to prove: the hub would only refuse.
                Lose({LinkEventKind::Refused,
                      "The hub asks for a password: give it with --net-password WORD"});
                return lost();
            }
            // When no password is asked, the word is left out even if the player gave one, and the
            // proof is zeros.
            if (std::string why; !JoinProofOf(m.PasswordAsked ? join.Password : std::string{}, m.Salt,
                                              m.Nonce, j.Proof, why)) {
                Lose({LinkEventKind::Refused, "Cannot prove the password: " + why});
                return lost();
            }
            SendReliable(j);
            break;
        }
        case HubKind::Welcome:
            if (Slot != 0) return nonsense();
            Slot = m.SlotNumber;
            if (Slot == 1) {
                say("You are player number 1");
                say("Waiting for more players, press space when ready to start game");
            } else {
                say("Requesting game join...");
                say("Successful, You are player number " + std::to_string(Slot));
                say("Please wait for other players...");
            }
            break;
        case HubKind::Found:
            // The hub tells every player already in, but only player 1's screen shows it.
            if (Slot == 1 && m.SlotNumber > 1)
                report({LinkEventKind::PlayerFound, "Found Player number " + std::to_string(m.SlotNumber),
                        m.SlotNumber});
            break;
        case HubKind::JoinLeft:
            Lose({LinkEventKind::Refused, "Player " + std::to_string(m.SlotNumber) + " left the game"});
            report(LostWhy);
            return LinkOutcome::Lost;
        case HubKind::Roster: {
            const int count = static_cast<int>(m.Players.size());
            // Checked before Slot - 1 is used as an index below: the number must lie within the
            // list. The delay must be usable too, since Ready fills that many frames with it.
            if (Slot == 0 || count < 1 || count > HubPlayersMost || Slot > count || m.Delay < 1 ||
                m.Delay > StationDelayMost)
                return nonsense();
            // This station's own place holds what it joined with.
            HubPlayer own;
            // Built just as for the Join message, with the name cut to 20 characters, so that the
            // two records can be compared whole.
            own.Class = join.Class;
            NameRecord(join.Name.substr(0, 20), own.Name.data());
            if (!(m.Players[static_cast<std::size_t>(Slot - 1)] == own)) return nonsense();
            roster.LocalSlot = Slot;
            roster.Count = count;
            roster.ComputerShips = m.ComputerShips;
            // The roster's arrays count from 1, the message's list from 0. Places beyond the
            // players keep class 0 and a blank name of full length.
            for (int s = 1; s <= 16; ++s) {
                roster.Class[s] = 0;
                roster.Name[s] = std::string(20, ' ');
            }
            say("All players have joined");
            say("Number of players = " + std::to_string(count));
            say("Player's names are :");
            for (int s = 1; s <= count; ++s) {
                roster.Class[s] = m.Players[s - 1].Class;
                roster.Name[s] = NameFromRecord(m.Players[s - 1].Name.data());
                // The trailing spaces are cut only from the line shown; the roster keeps the name
                // as the record gives it.
                std::string shown = roster.Name[s];
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                say(shown);
            }
            // Kept for Ready and the battle, which no longer see the message.
            Players = count;
            RosterDraw = m.Draw;
            RosterDelay = m.Delay;
            return LinkOutcome::Done;
        }
        default: return nonsense();
        }
    }
}

LinkOutcome Station::Ready() {
    // Both buffers must stand before Ready goes out, because sets may arrive ahead of Go. With a
    // delay of 3 the newest target is already 3, so Take accepts the hub's opening sets for frames
    // 1 to 3.
    Inputs.Start(RosterDelay);
    Sets.Start(Players);
    HubMessage y;
    y.Kind = HubKind::Ready;
    SendReliable(y);
    for (;;) {
        while (KeyPressed())
            if (ReadKey() == KeyEsc) {
                Close(HubRefusal::Left);
                return LinkOutcome::Left;
            }
        machine::HubEvent e;
        if (!Next(e, machine::TimeMicros() + LookMicros)) {
            // The reason is not reported here; it stays in LostWhy.
            if (IsLost) return LinkOutcome::Lost;
            continue;
        }
        if (IsLost) return LinkOutcome::Lost;
        if (e.What != machine::HubEvent::Kind::Message) continue;
        HubMessage m;
        if (!DecodeHubMessage(e.Data.data(), e.Data.size(), HubDirection::ToStation, m)) {
            Lose({LinkEventKind::Refused, "The hub said something that makes no sense"});
            return LinkOutcome::Lost;
        }
        if (m.Kind == HubKind::Go) {
            // In the battle a hub that falls silent is gone as soon as a station would be for
            // the hub, so that every station says LINK LOST together, within seconds.
            machine::HubTimeouts t;
            t.DropMillis = std::min<std::uint32_t>(LinkTimeoutSeconds() * 1000, HubBattleDropMillis);
            t.PingMillis = HubBattlePingMillis;
            Link.SetTimeouts(t);
            return LinkOutcome::Done;
        }
        // The first sets and hashes travel beside Go and may come before it; nothing else may.
        if (m.Kind == HubKind::Hash || m.Kind == HubKind::Sets) {
            TakeBattleMessage(m);
            continue;
        }
        Lose({LinkEventKind::Refused, "The hub said something that makes no sense"});
        return LinkOutcome::Lost;
    }
}

// The set of the frame before rules the delay: if set 9 says 4, the input of frame 10 goes to
// frame 14. While that set is not in yet, the newest one held stands in for it, and before any set
// the roster's delay does.
std::uint8_t Station::DelayFor(std::uint32_t frame) const {
    if (frame <= 1) return RosterDelay;
    if (Sets.Has(frame - 1)) return Sets.Get(frame - 1).Delay;
    const std::uint32_t newest = Sets.Newest();
    if (newest != 0 && newest < frame - 1 && Sets.Has(newest)) return Sets.Get(newest).Delay;
    return RosterDelay;
}

void Station::Send(std::uint32_t frame, std::uint8_t bits, std::uint8_t key) {
    Inputs.Frame(frame, DelayFor(frame), bits, key);
    Resend();
}

// Sends the same window again without adding a frame. The channel may lose it, which does no harm,
// as the next message repeats whatever is still uncovered.
void Station::Resend() {
    const std::vector<std::uint8_t> bytes = EncodeHubMessage(Inputs.Message(), HubDirection::ToHub);
    if (!IsLost) Link.Send(0, machine::HubChannel::Unreliable, bytes.data(), bytes.size());
}

void Station::TakeBattleMessage(const HubMessage& m) {
    switch (m.Kind) {
    case HubKind::Sets:
        // In the battle nonsense is counted and the link stays up; Take has kept nothing of such a
        // message.
        if (Sets.Take(m, Inputs.Newest()) == StationSets::Taken::Nonsense) ++NonsenseCount;
        // A set held means the hub has this station's input for that frame, so it need not be sent
        // again.
        Inputs.Held(Sets.Newest());
        break;
    case HubKind::Hash:
        // The number must belong to another player of this game, and a listener must be set;
        // otherwise the hash is dropped.
        if (m.SlotNumber >= 1 && m.SlotNumber <= Players && m.SlotNumber != Slot && Hashes)
            Hashes(m.SlotNumber, m.Frame, m.Hash);
        break;
    default: ++NonsenseCount; break;
    }
}

// Takes in all that has arrived, without waiting. After an event that loses the hub, the next call
// of Next returns false and ends the loop.
bool Station::Serve() {
    machine::HubEvent e;
    while (Next(e, 0)) {
        if (e.What != machine::HubEvent::Kind::Message) continue;
        HubMessage m;
        if (DecodeHubMessage(e.Data.data(), e.Data.size(), HubDirection::ToStation, m))
            TakeBattleMessage(m);
        else
            ++NonsenseCount;
    }
    return !IsLost;
}

// Waits for one event only, then takes whatever else is there. It can therefore return long before
// untilMicros, and a caller that needs a certain set has to look and call again.
bool Station::WaitUntil(std::uint64_t untilMicros) {
    machine::HubEvent e;
    if (Next(e, untilMicros) && e.What == machine::HubEvent::Kind::Message) {
        HubMessage m;
        if (DecodeHubMessage(e.Data.data(), e.Data.size(), HubDirection::ToStation, m))
            TakeBattleMessage(m);
        else
            ++NonsenseCount;
    }
    return Serve();
}

void Station::Applied(std::uint32_t frame) {
    // The last set applied is kept: its delay rules the next frame's sends.
    Sets.Forget(frame);
}

// A hash is sent once and not repeated as inputs are, so it needs the reliable channel.
void Station::SendHash(std::uint32_t frame, std::uint64_t hash) {
    HubMessage h;
    h.Kind = HubKind::Hash;
    h.Frame = frame;
    h.Hash = hash;
    if (!IsLost) SendReliable(h);
}

} // namespace hub
