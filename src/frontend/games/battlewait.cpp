#include "frontend/games/battlewait.h"

#include <cstdio>

#include "battle/state/state.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/options.h"

namespace {

// The line sits in the middle of the battle view, on a band of black so that it can be read
// over stars and ships; the view is cleared with every frame, so the band goes with it.
constexpr std::int16_t LineTop = 96;
constexpr std::int16_t BandTop = LineTop - 2;
constexpr std::int16_t BandBottom = LineTop + 10; // below the line's last row
constexpr std::uint8_t White = 15;

std::string ShownLine;

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

void Trace(const std::string& what) {
    if (!machine::Options.Trace.empty()) std::fprintf(stderr, "drellvane: battle wait: %s\n", what.c_str());
}

} // namespace

std::string WaitedPlayerName(int peer) {
    if (BattleState.GameKind != NetworkGame) {
        const int other = 3 - BattleState.LocalSlot;
        const std::string name = other == 1 || other == 2 ? Trimmed(ObjectTable[other].Name) : std::string{};
        return name.empty() ? "the other player" : name;
    }
    if (peer < 1 || peer > ShipSlots) return "the other players";
    const std::string name = Trimmed(ObjectTable[peer].Name);
    return name.empty() ? "player " + std::to_string(peer) : name;
}

void ShowLinkWait(const LinkWaitNews& news) {
    if (news.Resumed) {
        if (!ShownLine.empty()) Trace("resumed");
        ShownLine.clear();
        return;
    }
    const std::string line = LinkWaitLine(WaitedPlayerName(news.Peer), news.SecondsLeft);
    if (line == ShownLine) return;
    ShownLine = line;
    FillRect(0, BandTop, 320, BandBottom, VisiblePage, 0);
    DrawTextCentred(160, LineTop, VisiblePage, White, line);
    Trace(line);
}

BattleWaitScreen::BattleWaitScreen() {
    ShownLine.clear();
    ListenToLinkWaits(ShowLinkWait);
}

BattleWaitScreen::~BattleWaitScreen() {
    ListenToLinkWaits(nullptr);
    ShownLine.clear();
}
