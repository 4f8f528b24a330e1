#include "link/net/joinwatch.h"

#include <cstring>
#include <vector>

#include "link/net/netwait.h"
#include "link/ring/ringnotes.h"
#include "machine/pc/clock.h"

namespace {

constexpr std::uint8_t AcceptCode = 2; // the join's acceptance: (0, 2, number)
constexpr std::uint64_t StillHereEveryMicros = 250000;
constexpr std::size_t Most = 32;

struct Watched {
    std::uint8_t Node[6] = {};
    int Slot = 0; // the number it plays as, where it said so
    std::uint64_t At = 0;
};

bool Watching = false;
std::vector<Watched> InGame;
std::string Leaver;

bool Own(const std::uint8_t* node) {
    return std::memcmp(node, OwnAddress + 4, 6) == 0;
}

} // namespace

void JoinWatchStart() {
    Watching = true;
    InGame.clear();
    Leaver.clear();
}

void JoinWatchStop() {
    Watching = false;
    InGame.clear();
    Leaver.clear();
}

void JoinWatchAdd(const std::uint8_t node[6], int slot) {
    if (!Watching || Own(node)) return;
    const std::uint64_t now = machine::RealTimeMicros();
    for (Watched& w : InGame)
        if (std::memcmp(w.Node, node, 6) == 0) {
            w.Slot = slot;
            return;
        }
    if (InGame.size() >= Most) return;
    Watched w;
    std::memcpy(w.Node, node, 6);
    w.Slot = slot;
    w.At = now;
    InGame.push_back(w);
}

void JoinWatchHeard(const NetArrival& a) {
    if (!Watching || a.Game == 0 || a.Game != KeptGame()) return;
    // Whoever takes a number of the game is in it, whether or not player 1 counted that
    // acceptance (two joiners that took one offer: the one that keeps it may come second).
    const LinkMessage& m = a.Message;
    if (m.Token == 0 && m.Value1 == AcceptCode && m.Value2 >= 2 && m.Value2 <= 16) JoinWatchAdd(a.Node, m.Value2);
    for (Watched& w : InGame)
        if (std::memcmp(w.Node, a.Node, 6) == 0) w.At = machine::RealTimeMicros();
}

Watched* Find(const std::uint8_t* node) {
    for (Watched& w : InGame)
        if (std::memcmp(w.Node, node, 6) == 0) return &w;
    return nullptr;
}

// The others are told who left (three times: a note may be lost), so that every station
// says the same.
void TellTheOthers(int slot) {
    RingNote n;
    n.Kind = RingNoteKind::JoinLeft;
    n.Opener = static_cast<std::uint8_t>(slot);
    const std::vector<std::uint8_t> bytes = EncodeRingNote(n);
    for (int k = 0; k < 3; ++k) SendNetNote(bytes.data(), bytes.size());
}

// A station of the game that saw another leave says so; the notes of anyone else are not
// looked at.
bool ToldOfLeaver() {
    machine::IpxNote note;
    RingNote n;
    while (PollNetNote(note))
        if (note.Game == KeptGame() && Find(note.Sender) && DecodeRingNote(note.Data, note.Size, n) &&
            n.Kind == RingNoteKind::JoinLeft) {
            Leaver = "Player " + std::to_string(n.Opener) + " left the game";
            return true;
        }
    return false;
}

bool JoinWatchTurn() {
    if (!Watching) return true;
    if (ToldOfLeaver()) return false;
    const std::uint64_t now = machine::RealTimeMicros();
    if (KeptGame() != 0) SendKeepAliveEvery(StillHereEveryMicros);
    for (const Watched& w : InGame)
        if (now - w.At >= JoinSilenceMicros) {
            Leaver = "Player " + std::to_string(w.Slot) + " left the game";
            TellTheOthers(w.Slot);
            return false;
        }
    return true;
}

std::string JoinWatchLeaver() {
    return Leaver;
}
