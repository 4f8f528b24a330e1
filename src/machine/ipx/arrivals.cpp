#include "machine/ipx/detail/arrivals.h"

#include <cstring>

namespace machine::detail {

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
        entry->Used = true;
        std::memcpy(entry->Id, sender, 6);
        entry->Highest = sequence;
        entry->Window = 1;
        entry->LastHeard = Clock;
        return true;
    }
    entry->LastHeard = Clock;
    // Distance from the newest seen, in the sender's wrapping 32-bit count.
    const std::int32_t ahead = static_cast<std::int32_t>(sequence - entry->Highest);
    if (ahead > 0) {
        entry->Window = ahead >= 64 ? 1 : (entry->Window << ahead) | 1;
        entry->Highest = sequence;
        return true;
    }
    const std::uint32_t back = 0u - static_cast<std::uint32_t>(ahead);
    if (back >= 64) return false;
    const std::uint64_t bit = std::uint64_t{1} << back;
    if (entry->Window & bit) return false;
    entry->Window |= bit;
    return true;
}

void IpxDuplicateFilter::Clear() {
    for (Entry& e : Table) e = Entry{};
    Clock = 0;
}

bool IpxArrivalQueue::Push(const std::uint8_t packet[33]) {
    if (Used == Room) {
        ++Lost;
        return false;
    }
    std::memcpy(Slots[(Head + Used) % Room], packet, 33);
    ++Used;
    return true;
}

bool IpxArrivalQueue::Pop(std::uint8_t packet[33]) {
    if (Used == 0) return false;
    std::memcpy(packet, Slots[Head], 33);
    Head = (Head + 1) % Room;
    --Used;
    return true;
}

} // namespace machine::detail
