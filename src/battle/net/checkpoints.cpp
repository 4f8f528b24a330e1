/*
 * Compares this station's state hashes with the other stations' at checkpoint frames, and keeps a
 * run of frames for replay. Hashes arrive through Own and Heard in either order and meet in one
 * point per frame; both return the frame where a difference shows, else 0. Without a difference,
 * Settle clears the points already agreed. Separately, the window stores inputs and states, which
 * Replay turns into a demo battle.
 */
#include "battle/net/checkpoints.h"

#include <algorithm>

namespace {

std::uint16_t Bit(int slot) {
    // Slots run from 1 to 16: slot 3 gives 4, while slot 0 would shift by -1.
    return static_cast<std::uint16_t>(1u << (slot - 1));
}

} // namespace

void CheckpointBook::Start(std::uint16_t others) {
    *this = CheckpointBook{};
    Others = others;
}

void CheckpointBook::Drop(std::uint16_t gone) {
    if ((Others & gone) == 0) return;
    Others = static_cast<std::uint16_t>(Others & ~gone);
    // A point may have been waiting for the dropped station alone.
    Settle();
}

CheckpointBook::Point* CheckpointBook::Find(std::uint32_t frame) {
    for (Point& p : Points)
        if (p.Frame == frame) return &p;
    return nullptr;
}

std::uint32_t CheckpointBook::Check(Point& p) {
    // This 0 means nothing to compare yet, not agreement, so Settle tests HaveOwn as well.
    if (!p.HaveOwn) return 0;
    for (int s = 1; s <= 16; ++s)
        if ((p.Heard & Bit(s)) && p.Hash[s] != p.Own) return p.Frame;
    return 0;
}

// The latest checkpoint on which every station has spoken alike settles it and every older
// one (what differed before it would differ still); beyond the number kept the oldest go.
std::uint16_t CheckpointBook::Speaking() const {
    std::uint16_t speaking = 0;
    // A silent station stops holding up agreement: were the product 300, one last heard at 600
    // would count until OwnFrame reaches 900.
    for (int s = 1; s <= 16; ++s)
        if ((Others & Bit(s)) && LastHeard[s] + CheckpointsSilent * CheckpointEvery > OwnFrame) speaking |= Bit(s);
    return speaking;
}

void CheckpointBook::Settle() {
    const std::uint16_t speaking = Speaking();
    std::size_t agreed = 0; // one past the latest agreed
    for (std::size_t k = 0; k < Points.size(); ++k) {
        const Point& p = Points[k];
        // When no station is speaking the mask is 0, and the own hash settles the point unless a
        // hash already heard differs.
        if (p.HaveOwn && (p.Heard & speaking) == speaking && Check(Points[k]) == 0) agreed = k + 1;
    }
    if (agreed != 0) AgreedFrame = Points[agreed - 1].Frame;
    Points.erase(Points.begin(), Points.begin() + static_cast<std::ptrdiff_t>(agreed));
    while (Points.size() > CheckpointsKept) Points.pop_front();
}

std::uint32_t CheckpointBook::Own(std::uint32_t frame, std::uint64_t hash) {
    if (!IsCheckpoint(frame) || frame <= OwnFrame) return 0;
    OwnFrame = frame;
    OwnHashes.emplace_front(frame, hash);
    if (OwnHashes.size() > CheckpointsKept) OwnHashes.pop_back();
    Point* p = Find(frame);
    if (!p) {
        Points.push_back(Point{});
        p = &Points.back();
        p->Frame = frame;
    }
    p->HaveOwn = true;
    p->Own = hash;
    // Taken before Settle, which may erase the point p refers to.
    const std::uint32_t apart = Check(*p);
    if (apart == 0) Settle();
    return apart;
}

std::uint32_t CheckpointBook::Heard(int slot, std::uint32_t frame, std::uint64_t hash) {
    // Far ahead of this station is no checkpoint of this battle (the others are at most a
    // frame or two on).
    if (slot < 1 || slot > 16 || !(Others & Bit(slot)) || !IsCheckpoint(frame) ||
        frame > OwnFrame + 2 * CheckpointEvery)
        return 0;
    // Noted before the returns below, so a station reporting an already agreed frame still counts
    // as speaking.
    if (frame > LastHeard[slot]) LastHeard[slot] = frame;
    if (frame <= AgreedFrame) return 0;
    Point* p = Find(frame);
    if (!p) {
        // A checkpoint older than every one kept was settled already.
        if (!Points.empty() && frame < Points.front().Frame) return 0;
        if (frame <= OwnFrame) return 0; // passed, and settled
        Point fresh;
        fresh.Frame = frame;
        auto at = Points.begin();
        while (at != Points.end() && at->Frame < frame) ++at;
        p = &*Points.insert(at, fresh);
    }
    if (p->Heard & Bit(slot)) {
        if (p->Hash[slot] != hash && p->HaveOwn) return p->Frame; // a station that changed its mind
        return 0;
    }
    p->Heard |= Bit(slot);
    p->Hash[slot] = hash;
    const std::uint32_t apart = Check(*p);
    if (apart == 0) Settle();
    return apart;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> CheckpointBook::Latest(std::size_t n) const {
    return {OwnHashes.begin(), OwnHashes.begin() + static_cast<std::ptrdiff_t>(std::min(n, OwnHashes.size()))};
}

void CheckpointWindow::Start(std::vector<std::uint8_t> state) {
    Kept.clear();
    // Frame 0 holds the starting state without inputs, so the first frame accepted is 1.
    Kept.push_back(Kept_{0, {}, std::move(state)});
}

void CheckpointWindow::Frame(std::uint32_t frame, const FrameInputs& inputs, std::vector<std::uint8_t> state) {
    if (Kept.empty() || frame != Kept.back().Frame + 1) return; // only whole runs of frames
    Kept.push_back(Kept_{frame, inputs, std::move(state)});
}

void CheckpointWindow::From(std::uint32_t frame) {
    while (Kept.size() > 1 && Kept.front().Frame < frame) Kept.pop_front();
}

// The oldest entry gives only its state, the later ones their inputs and states. With 300 to 305
// kept and upTo 303, the battle starts from the state of 300 and holds frames 301 to 303.
DemoBattle CheckpointWindow::Replay(std::uint32_t upTo) const {
    DemoBattle b;
    if (Kept.empty()) return b;
    b.Snapshot = Kept.front().State;
    b.FirstFrame = Kept.front().Frame + 1;
    for (std::size_t k = 1; k < Kept.size() && Kept[k].Frame <= upTo; ++k) {
        b.Frames.push_back(Kept[k].Inputs);
        b.Recorded.push_back(Kept[k].State);
    }
    return b;
}
