// The internet mode's hub: it gathers the players of a game (challenge, join, numbers in join
// order, the roster), starts the battle, forwards every frame's complete set of inputs to all
// stations, chooses the input delay from the round trips, tells each station how far ahead
// its inputs come (time sync), removes a station that drops out at a frame it announces and
// relays the state hashes. It has no player of its own and shows nothing: player 1's station
// runs one on a thread beside the game (StartHubInBackground), `--serve` on the main thread
// (RunHubServer). Its link is its thread's own (machine::HubLinkThread::Own).
//
// What the stations hear: a Challenge on connecting; after their Join a Welcome with their
// number, while every player already in hears Found with it (the joiner does not hear of
// itself). When a player leaves the join, all others hear JoinLeft with its number and each
// of those behind it a new Welcome (the numbers close up). The roster goes out when player 1
// sends Close or the sixteenth joins; then the connections that had not joined are closed
// (Started, or Full after the sixteenth), as is every later one. Go follows once every
// station still there is Ready (one that is not within 10 s is dropped, TooSlow), and with it
// the sets of the first `delay` frames. A station whose input holds up a frame for 2 s while
// the others' are in is dropped (TooSlow), like one that falls silent. Once every player has
// gone the hub gathers the next game (a one-game hub is done instead).
//
// Everything that arrives is outside input: a message is taken only from the connection it
// came on, decoded strictly, and checked against what that connection may say now; a station
// that says nonsense is dropped (HubRefusal::BadMessage), a connection that does not join in
// time is closed (TooSlow), and one address holds only its share of the connections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/hub/wire.h"
#include "machine/net/hub_link.h"

namespace hub {

struct HubServerOptions {
    std::uint16_t Port = HubDefaultPort; // 0: any free port (see HubServer::Port)
    std::string BindAddress;             // an IPv4 address as numbers; empty: every interface
    std::string Password;                // empty: none asked; never sent, never written out
    int FixedDelay = 0;                  // 1..HubDelayMost fixes the input delay; 0: chosen
    int Peers = machine::HubPeersMost;   // connections at once, players and strangers
    int PeersPerAddress = machine::HubPeersPerAddress;
    bool OneGame = false; // done once the players of one game have all gone (a host's hub)
};

// The input delay chosen from the round trips stays within these frames.
constexpr int HubDelayLeast = 1;
constexpr int HubDelayMost = 30;
// What a connection has to join in (real time).
constexpr std::uint32_t HubJoinMillis = 3000;

// The delay (frames) for a round trip and its variation (milliseconds): the round trip plus
// twice its variation in frames of 1/70 s, rounded up, and one frame more, within
// HubDelayLeast .. HubDelayMost.
int DelayForRoundTrip(std::uint32_t roundTripMillis, std::uint32_t variationMillis);

class HubServer {
  public:
    HubServer();
    ~HubServer(); // stops as Stop does
    HubServer(const HubServer&) = delete;
    HubServer& operator=(const HubServer&) = delete;

    // Listens; false with the reason in `error` (a port held, a bad option, no password key).
    // A password's key is derived here, once (a good part of a second).
    bool Start(const HubServerOptions& options, std::string& error);
    // Serves for at most `millis` of real time (less when something is to be done sooner is
    // not waited past); false once the hub is done (a one-game hub whose game is over) or
    // not started. Call it from one thread only: the one that called Start.
    bool Step(std::uint32_t millis);
    // Closes every connection (HubRefusal::HubClosed) and the port.
    void Stop();
    bool Running() const;
    // The UDP port listened on (0 when not running).
    std::uint16_t Port() const;

    struct State;

  private:
    std::unique_ptr<State> Inner;
};

// Runs a hub on a thread of its own in this process (the hosting station's), until its game
// is over or StopBackgroundHub; options.OneGame is implied. False with the reason when it
// cannot listen or one runs already. Its port is known when this returns.
bool StartHubInBackground(const HubServerOptions& options, std::string& error);
// The port the background hub listens on (0 when none runs).
std::uint16_t BackgroundHubPort();
// Whether the background hub still runs (false once its game is over).
bool BackgroundHubRunning();
// Stops the background hub (if any) and waits for its thread.
void StopBackgroundHub();

// `drellvane --serve`: a hub on this thread, game after game, until SIGINT or SIGTERM. The
// exit code: 0 after a signal, 1 when it cannot listen.
int RunHubServer(const HubServerOptions& options);

} // namespace hub
