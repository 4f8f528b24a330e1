#include "battle/io/outputledger.h"

#include <deque>
#include <vector>

namespace {

struct Given {
    GivenKind Kind;
    int A, B;
    bool Matched; // by the run in progress
};

struct FrameGiven {
    std::uint32_t Frame = 0;
    std::vector<Given> Items;
};

struct Ledger {
    bool Kept = false;
    std::deque<FrameGiven> Frames; // oldest first, frame numbers rising
    FrameGiven* Running = nullptr;
    bool Again = false;
};
Ledger L;

FrameGiven& EntryOf(std::uint32_t frame) {
    for (FrameGiven& f : L.Frames)
        if (f.Frame == frame) return f;
    // Frames run in order; one older than all that are kept has nothing noted.
    auto at = L.Frames.begin();
    while (at != L.Frames.end() && at->Frame < frame) ++at;
    return *L.Frames.insert(at, FrameGiven{frame, {}});
}

} // namespace

void StartOutputLedger(std::uint32_t frame) {
    L = Ledger{};
    L.Kept = true;
    LedgerFrameRuns(frame, false);
}

void StopOutputLedger() {
    L = Ledger{};
}

bool OutputLedgerKept() {
    return L.Kept;
}

void LedgerFrameRuns(std::uint32_t frame, bool again) {
    if (!L.Kept) return;
    L.Running = &EntryOf(frame);
    L.Again = again;
    if (!again) {
        L.Running->Items.clear();
        return;
    }
    for (Given& g : L.Running->Items) g.Matched = false;
}

void LedgerForget(std::uint32_t frame) {
    if (!L.Kept) return;
    const std::uint32_t running = L.Running ? L.Running->Frame : 0;
    while (!L.Frames.empty() && L.Frames.front().Frame < frame) L.Frames.pop_front();
    // The deque moved its entries: find the running one again (or start it anew).
    L.Running = nullptr;
    if (running >= frame) L.Running = &EntryOf(running);
}

bool GiveOnce(GivenKind kind, int a, int b) {
    if (!L.Kept || !L.Running) return true;
    std::vector<Given>& items = L.Running->Items;
    if (L.Again)
        for (Given& g : items)
            if (!g.Matched && g.Kind == kind && g.A == a && g.B == b) {
                g.Matched = true;
                return false; // given by an earlier run of this frame
            }
    items.push_back({kind, a, b, true});
    return true;
}
