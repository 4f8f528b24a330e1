// A station's side of the internet mode: it connects to the hub (player 1's station, or a
// server of no player), joins, learns the roster, and in the battle sends its inputs for the
// frame `delay` frames ahead and takes each frame's set of every station's inputs from the hub.
//
// The pure parts first (what to send when, what a set gives the battle), for the tests; then
// the station itself over the machine's hub link. Every message is checked as it comes: only
// from the hub's connection, only of the kinds the hub sends, and only with numbers that fit
// the roster and what this station has sent.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "link/hub/wire.h"
#include "link/linkevents.h"
#include "link/net/netjoin.h"
#include "link/ring/ringnotes.h"
#include "machine/net/hub_link.h"

namespace hub {

// The largest delay a set may name (the hub's own bound).
constexpr int StationDelayMost = 30;

// What the station sends: in frame f it has its own controls and key for the target f + D. A
// delay that grew by k since the last frame gives k + 1 new targets: the extra ones repeat
// the controls with no key, the key goes on the last. One that shrank gives none: what was
// sent stands, and the key waits for the next new target. Every input from the frame after
// the newest set held up to the newest target goes in each Inputs message (the hub seeded
// frames 1..D with zeros, which are carried as such until the station holds their sets).
class StationInputs {
  public:
    void Start(std::uint8_t firstDelay);
    // Frame f's own inputs under delay `delay`.
    void Frame(std::uint32_t f, std::uint8_t delay, std::uint8_t bits, std::uint8_t key);
    // The station holds every set up to `frame`: their inputs need not travel again.
    void Held(std::uint32_t frame);
    // The newest target given so far.
    std::uint32_t Newest() const { return First + static_cast<std::uint32_t>(Sent.size()) - 1; }
    // The Inputs message: from the frame after the newest set held, at most HubInputsMost;
    // the newest target alone when every set up to it is held.
    HubMessage Message() const;
    // The input given for `frame` (for the tests); false when none is kept.
    bool Input(std::uint32_t frame, HubInput& input) const;

  private:
    std::uint32_t First = 1;       // the frame of Sent's front
    std::deque<HubInput> Sent;     // frames First .. Newest
    std::deque<std::uint8_t> Keys; // typed keys waiting for a new target
};

// What the station holds of the hub's sets: checked as they come, kept in frame order.
class StationSets {
  public:
    // A battle of `players` slots; the first delay is the roster's.
    void Start(int players);
    enum class Taken {
        New,      // at least one new set
        Nothing,  // nothing new (a copy of what is held)
        Nonsense, // the message cannot be the hub's: nothing of it is kept
    };
    // A Sets message. `newestTarget`: the newest frame this station has given inputs for;
    // the hub cannot have finished a later one.
    Taken Take(const HubMessage& m, std::uint32_t newestTarget);
    // The newest frame held with every one before it.
    std::uint32_t Newest() const { return NewestFrame; }
    bool Has(std::uint32_t frame) const {
        return frame >= 1 && frame <= NewestFrame && Sets.count(frame) != 0;
    }
    const HubSet& Get(std::uint32_t frame) const { return Sets.at(frame); }
    // Sets before `frame` are done with.
    void Forget(std::uint32_t frame);
    // The lead the hub gave with its latest message (tenths of a millisecond).
    std::int16_t Lead() const { return LatestLead; }
    // Every slot given up so far (bit s - 1: slot s).
    std::uint16_t Gone() const { return GoneSoFar; }

  private:
    std::uint16_t All = 0;
    std::uint16_t GoneSoFar = 0;
    std::uint32_t NewestFrame = 0;
    std::int16_t LatestLead = 0;
    std::map<std::uint32_t, HubSet> Sets;
};

// A set as the battle applies it: for each slot in slot order, one given up at this frame
// leaves ({slot, 0, 0, left}) and one heard gives its inputs, both only when the slot is in
// the ring (`inRing`); the others' inputs have no say, as in the ring.
NoteRecord SetRecord(const HubSet& set, const std::function<bool(int slot)>& inRing);

// Time sync. The battle's frames are paced by the retrace wait at their end (one or two
// retraces a frame by the speed setting); a frame's work takes a fraction of that. A station
// whose inputs reach the hub ahead of the others' (the hub's lead, averaged over about a
// second) takes its own inputs a little later in each frame, after the retrace: the offset
// grows by a seventieth of the lead a frame (about the whole lead in a second), shrinks slowly
// once the lead is gone, and stays within a third of a 70 Hz frame, so that no retrace is
// missed for it. Leads past that are what the input delay covers.
constexpr std::uint64_t TimeSyncMostMicros = 1000000 / 70 / 3;
// The offset (microseconds) for the next frame after `offset`, with the hub's `lead` (tenths
// of a millisecond).
std::uint64_t TimeSyncOffset(std::uint64_t offset, std::int16_t lead);

// The line the station shows when the hub closed the connection for `reason`; "" for a reason
// that is no refusal.
std::string RefusalLine(std::uint32_t reason);

// What a station brings to the join.
struct StationJoin {
    std::string Host;
    std::uint16_t Port = HubDefaultPort;
    std::string Password; // "" for none
    std::uint8_t Class = 1;
    std::string Name;
    std::uint8_t ComputerShips = 0;
    // Called again and again while the join waits (the hosting station shows the port
    // mapping's answer from here when it comes).
    std::function<void()> Tick;
};

// A station's connection to the hub, from the join to the end of the battle.
class Station {
  public:
    Station() = default;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    ~Station();

    // The join on the text screen (its lines go to `report`). Done: `roster` holds the game
    // and Draw and Delay the roster's shared draw and first delay. Left: the player left with
    // Esc. Lost: the hub fell silent or went away. Refused: the hub refused this station (a
    // line says why) or could not be reached.
    LinkOutcome Join(const StationJoin& join, NetRoster& roster, const LinkListener& report);
    std::uint8_t Draw() const { return RosterDraw; }
    std::uint8_t FirstDelay() const { return RosterDelay; }

    // After the battle's set-up: tells the hub and waits for everyone's. Done: frame 1 starts
    // now. Left (Esc), Lost (the hub gone).
    LinkOutcome Ready();

    // The battle. Each frame: Send with this station's own inputs, then Await the frame's set.
    void Send(std::uint32_t frame, std::uint8_t bits, std::uint8_t key);
    // The latest inputs again (while a set is late: the message may have been lost).
    void Resend();
    // The hub is given up on: silent for the link time-out while a set was awaited.
    void GiveUp(const LinkEvent& why) { Lose(why); }
    // Takes what came; false once the hub is lost.
    bool Serve();
    // The set of `frame` once held.
    bool HasSet(std::uint32_t frame) const { return Sets.Has(frame); }
    const HubSet& Set(std::uint32_t frame) const { return Sets.Get(frame); }
    void Applied(std::uint32_t frame);
    // Waits for something to come, at most until machine time `untilMicros`; false once lost.
    bool WaitUntil(std::uint64_t untilMicros);
    // The delay in force for the sends of frame `frame` (a station ahead of the sets, as a
    // predicting one may be: the newest set's).
    std::uint8_t DelayFor(std::uint32_t frame) const;
    // The newest set held with every one before it; the newest frame given inputs for, and
    // what was given for a frame still kept (false: none).
    std::uint32_t NewestSet() const { return Sets.Newest(); }
    std::uint32_t NewestTarget() const { return Inputs.Newest(); }
    bool OwnInput(std::uint32_t frame, HubInput& input) const { return Inputs.Input(frame, input); }
    std::int16_t Lead() const { return Sets.Lead(); }
    std::uint16_t Gone() const { return Sets.Gone(); }
    // Real microseconds since the hub was last heard from.
    std::uint64_t SilentMicros() const;

    // Out-of-step notes: this station's hash goes to the hub, the others' come relayed.
    void SendHash(std::uint32_t frame, std::uint64_t hash);
    using HashListener = std::function<void(int slot, std::uint32_t frame, std::uint64_t hash)>;
    void ListenToHashes(HashListener listener) { Hashes = std::move(listener); }

    // Whether the hub is gone (timed out, closed, or sent nonsense), and what to say of it.
    bool Lost() const { return IsLost; }
    LinkEvent LostEvent() const { return LostWhy; }
    // Leaves: the connection is closed with `reason` (the player left, or the game ended).
    void Close(HubRefusal reason);
    int LocalSlot() const { return Slot; }

  private:
    bool Next(machine::HubEvent& e, std::uint64_t untilMicros);
    void Lose(const LinkEvent& why);
    void SendReliable(const HubMessage& m);
    void TakeBattleMessage(const HubMessage& m);

    machine::HubLink Link;
    bool IsLost = false;
    LinkEvent LostWhy;
    int Slot = 0;
    int Players = 0;
    std::uint8_t RosterDraw = 0;
    std::uint8_t RosterDelay = 1;
    StationInputs Inputs;
    StationSets Sets;
    std::uint64_t HeardAt = 0;
    HashListener Hashes;
    std::uint64_t NonsenseCount = 0;
};

} // namespace hub
