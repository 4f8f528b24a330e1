#include "machine/ipx/detail/arrivals.h"

#include "machine/ipx/detail/envelope.h"

#include <cstring>

namespace machine::detail {

namespace {

// How far ahead of a stream a packet may be and still belong to it (packets lost between).
constexpr std::int32_t StreamGap = 64;

} // namespace

bool IpxDuplicateFilter::FirstTime(const std::uint8_t sender[6], std::uint32_t sequence) {
    ++Clock;
    Entry* entry = nullptr;
    Entry* oldest = &Table[0];
    for (Entry& e : Table) {
        if (e.Used && std::memcmp(e.Id, sender, 6) == 0) {
            entry = &e;
            break;
        }
        if (!e.Used || (oldest->Used && e.LastHeard < oldest->LastHeard)) oldest = &e;
    }
    if (!entry) {
        entry = oldest;
        *entry = Entry{};
        entry->Used = true;
        std::memcpy(entry->Id, sender, 6);
    }
    entry->LastHeard = Clock;

    // The stream the packet belongs to: the nearest one that it is inside the window of, or
    // a little ahead of. Distances in the sender's wrapping 32-bit count.
    Stream* home = nullptr;
    std::uint32_t nearest = 0;
    bool aheadOfSome = false;
    for (Stream& s : entry->Streams) {
        if (!s.Used) continue;
        const std::int32_t ahead = static_cast<std::int32_t>(sequence - s.Highest);
        if (ahead > 0) aheadOfSome = true;
        if (ahead <= -IpxDuplicateFilter::Window || ahead >= StreamGap) continue;
        const std::uint32_t distance = ahead < 0 ? 0u - static_cast<std::uint32_t>(ahead) : ahead;
        if (ahead <= 0 && s.Seen[distance]) return false;
        if (!home || distance < nearest) {
            home = &s;
            nearest = distance;
        }
    }
    if (!home) {
        // Older than every stream: heard long ago. Otherwise a new stream, in place of an
        // unused one or the one heard from least recently.
        bool anyUsed = false;
        for (const Stream& s : entry->Streams) anyUsed = anyUsed || s.Used;
        if (anyUsed && !aheadOfSome) return false;
        home = &entry->Streams[0];
        for (Stream& s : entry->Streams) {
            if (!s.Used) {
                home = &s;
                break;
            }
            if (s.LastHeard < home->LastHeard) home = &s;
        }
        *home = Stream{true, sequence, std::bitset<Window>{1}, Clock};
        return true;
    }
    home->LastHeard = Clock;
    const std::int32_t ahead = static_cast<std::int32_t>(sequence - home->Highest);
    if (ahead > 0) {
        home->Seen <<= static_cast<std::size_t>(ahead);
        home->Seen[0] = true;
        home->Highest = sequence;
    } else {
        home->Seen[0u - static_cast<std::uint32_t>(ahead)] = true;
    }
    return true;
}

void IpxDuplicateFilter::Clear() {
    for (Entry& e : Table) e = Entry{};
    Clock = 0;
}

bool IpxArrivalQueue::Push(const std::uint8_t packet[33], std::uint32_t game) {
    if (Used == Room) {
        ++Lost;
        return false;
    }
    std::memcpy(Slots[(Head + Used) % Room], packet, 33);
    Games[(Head + Used) % Room] = game;
    ++Used;
    return true;
}

bool IpxArrivalQueue::Pop(std::uint8_t packet[33], std::uint32_t* game) {
    if (Used == 0) return false;
    std::memcpy(packet, Slots[Head], 33);
    if (game) *game = Games[Head];
    Head = (Head + 1) % Room;
    --Used;
    return true;
}

void IpxArrivalQueue::KeepToGame(std::uint32_t game) {
    const int count = Used;
    for (int k = 0; k < count; ++k) {
        std::uint8_t packet[33];
        std::uint32_t of = 0;
        Pop(packet, &of);
        if (IpxGameAdmits(game, of)) Push(packet, of);
    }
}

} // namespace machine::detail
