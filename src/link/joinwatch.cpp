/*
 * Keeps a list of the other stations heard in the kept game, each with its number and the time of
 * its last message. Arrivals fill and refresh the list; each turn of a wait sends this station's
 * own sign of life and looks through the list for silence. JoinWatchStop wipes the leaver's text
 * too, so it has to be read before the watch stops.
 */
#include "link/joinwatch.h"

#include <cstring>
#include <vector>

#include "link/netwait.h"
#include "machine/pc/clock.h"

namespace {

constexpr std::uint64_t StillHereEveryMicros = 250000;
constexpr std::size_t Most = 32;

struct Watched {
    std::uint8_t Node[6] = {};
    int Slot = 0; // the number it plays as, where it said so
    std::uint64_t At = 0;
};

bool Watching = false;
std::vector<Watched> InGame;
std::uint64_t SaidAt = 0;
std::string Leaver;

constexpr std::uint8_t OfferCode = 1;
constexpr std::uint8_t AcceptCode = 2;

bool Own(const std::uint8_t* node) {
    // In OwnAddress the node address follows the four bytes of the network number.
    return std::memcmp(node, OwnAddress + 4, 6) == 0;
}

} // namespace

void JoinWatchStart() {
    Watching = true;
    InGame.clear();
    SaidAt = 0;
    Leaver.clear();
}

void JoinWatchStop() {
    Watching = false;
    InGame.clear();
    Leaver.clear();
}

void JoinWatchHeard(const NetArrival& a) {
    if (!Watching || Own(a.Node) || a.Game == 0 || a.Game != KeptGame()) return;
    const std::uint64_t now = machine::RealTimeMicros();
    const LinkMessage& m = a.Message;
    int slot = 0;
    // An offer comes from player 1, an acceptance carries the number taken: (0, 2, 5) gives slot
    // 5, while (0, 2, 17) leaves slot 0 and is at most a sign of life.
    if (m.Token == 0 && m.Value1 == OfferCode) slot = 1;
    if (m.Token == 0 && m.Value1 == AcceptCode && m.Value2 >= 2 && m.Value2 <= 16) slot = m.Value2;
    for (Watched& w : InGame)
        if (std::memcmp(w.Node, a.Node, 6) == 0) {
            w.At = now;
            if (slot != 0) w.Slot = slot;
            return;
        }
    // Only an offer or an acceptance puts a station in the game; anything it sends after
    // that shows it is still there.
    if (slot == 0 || InGame.size() >= Most) return;
    Watched w;
    std::memcpy(w.Node, a.Node, 6);
    w.Slot = slot;
    w.At = now;
    InGame.push_back(w);
}

bool JoinWatchTurn() {
    if (!Watching) return true;
    const std::uint64_t now = machine::RealTimeMicros();
    // Ten of these intervals fit into JoinSilenceMicros, so a few lost packets do not make this
    // station look gone.
    if (KeptGame() != 0 && now - SaidAt >= StillHereEveryMicros) {
        SendKeepAliveNow();
        SaidAt = now;
    }
    for (const Watched& w : InGame)
        if (now - w.At >= JoinSilenceMicros) {
            Leaver = "Player " + std::to_string(w.Slot) + " left the game";
            return false;
        }
    return true;
}

std::string JoinWatchLeaver() {
    return Leaver;
}
