/*
 * Turns a HubMessage into bytes and back, with one switch over the kind for each way. Encoding
 * appends the kind's letter and then its fields through the Put helpers; it cuts long lists but
 * does not check ranges. Decoding checks the letter, then the direction, then reads the body
 * through a Reader that refuses to pass the end, testing each range as it goes. The two switches
 * must keep the same field order, since nothing in the bytes names a field. No state is kept
 * between calls.
 */
#include "link/hub/wire.h"

#include <algorithm>

namespace hub {

namespace {

// High byte first: 0x1234 goes out as 0x12, 0x34. The second cast keeps just the low eight bits.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The upper half goes first, so the eight bytes as a whole stay high byte first; the cast of `v`
// drops the upper half for the second call.
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v >> 32));
    Put32(out, static_cast<std::uint32_t>(v));
}

template <std::size_t N>
void PutBytes(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, N>& a) {
    out.insert(out.end(), a.begin(), a.end());
}

void PutPlayer(std::vector<std::uint8_t>& out, const HubPlayer& p) {
    out.push_back(p.Class);
    PutBytes(out, p.Name);
}

// Reads from a message's bytes; every read past the end fails and so does the whole reading.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}

    bool Byte(std::uint8_t& v) {
        if (Left() < 1) return false;
        v = Data[At++];
        return true;
    }
    // Tests for both bytes before touching either, so a failed read leaves `v` and the position as
    // they were.
    bool Word(std::uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<std::uint16_t>(Data[At] << 8 | Data[At + 1]);
        At += 2;
        return true;
    }
    bool Long(std::uint32_t& v) {
        if (Left() < 4) return false;
        // Each byte is widened before its shift: left as a promoted int, a first byte of 0x80 or
        // more would be shifted into the sign bit.
        v = static_cast<std::uint32_t>(Data[At]) << 24 | static_cast<std::uint32_t>(Data[At + 1]) << 16 |
            static_cast<std::uint32_t>(Data[At + 2]) << 8 | Data[At + 3];
        At += 4;
        return true;
    }
    // When the second half is missing the first has already been consumed, but `v` is untouched
    // and the caller gives up the whole message anyway.
    bool Quad(std::uint64_t& v) {
        std::uint32_t high = 0, low = 0;
        if (!Long(high) || !Long(low)) return false;
        v = std::uint64_t{high} << 32 | low;
        return true;
    }
    template <std::size_t N>
    bool Bytes(std::array<std::uint8_t, N>& a) {
        if (Left() < N) return false;
        std::copy(Data + At, Data + At + N, a.begin());
        At += N;
        return true;
    }
    // Cannot wrap below zero: each read moves At only after checking that enough bytes are left.
    std::size_t Left() const { return Size - At; }

  private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

bool GetSlot(Reader& r, std::uint8_t& slot) {
    return r.Byte(slot) && slot >= 1 && slot <= HubPlayersMost;
}

bool GetShips(Reader& r, std::uint8_t& ships) {
    return r.Byte(ships) && ships <= 2;
}

// Only the class is range-checked; the name record's bytes are taken as they come.
bool GetPlayer(Reader& r, HubPlayer& p) {
    return r.Byte(p.Class) && p.Class >= 1 && p.Class <= 9 && r.Bytes(p.Name);
}

// `count` things from frame `first` on: the first frame is 1 or later and the last one is
// still a frame number.
bool FramesFit(std::uint32_t first, std::size_t count) {
    // Written as a subtraction because first + count - 1 could wrap. With first 0xFFFFFFFE, a
    // count of 2 passes (1 <= 1, last frame 0xFFFFFFFF) and 3 fails (2 > 1). The count must be at
    // least 1, which both callers check first.
    return first >= 1 && count - 1 <= 0xFFFFFFFFu - first;
}

bool GoesTo(HubKind kind, HubDirection way) {
    switch (kind) {
    case HubKind::Join:
    case HubKind::Close:
    case HubKind::Ready:
    case HubKind::Inputs: return way == HubDirection::ToHub;
    case HubKind::Challenge:
    case HubKind::Welcome:
    case HubKind::Found:
    case HubKind::JoinLeft:
    case HubKind::Roster:
    case HubKind::Go:
    case HubKind::Sets: return way == HubDirection::ToStation;
    case HubKind::Hash: return true;
    }
    return false;
}

// Fills `m` as it reads, so a failure can leave it half filled; DecodeHubMessage clears it then.
// Bytes left over after the body are also its concern.
bool GetBody(Reader& r, HubDirection way, HubMessage& m) {
    switch (m.Kind) {
    case HubKind::Challenge: {
        std::uint8_t flags = 0;
        if (!r.Bytes(m.Salt) || !r.Bytes(m.Nonce) || !r.Byte(flags) || flags > 1) return false;
        m.PasswordAsked = flags == 1;
        return true;
    }
    case HubKind::Join: return GetPlayer(r, m.Player) && GetShips(r, m.ComputerShips) && r.Bytes(m.Proof);
    case HubKind::Welcome:
    case HubKind::Found:
    case HubKind::JoinLeft: return GetSlot(r, m.SlotNumber);
    case HubKind::Close:
    case HubKind::Ready:
    case HubKind::Go: return true;
    case HubKind::Roster: {
        std::uint8_t count = 0;
        if (!r.Byte(count) || count < 1 || count > HubPlayersMost) return false;
        if (!GetShips(r, m.ComputerShips) || !r.Byte(m.Draw) || !r.Byte(m.Delay)) return false;
        // The count is already bounded here, so a hostile or broken byte cannot make the list
        // larger than the roster allows.
        m.Players.resize(count);
        for (HubPlayer& p : m.Players)
            if (!GetPlayer(r, p)) return false;
        return true;
    }
    case HubKind::Inputs: {
        std::uint8_t count = 0;
        if (!r.Long(m.First) || !r.Byte(count) || count < 1 || count > HubInputsMost) return false;
        if (!FramesFit(m.First, count)) return false;
        m.Inputs.resize(count);
        for (HubInput& in : m.Inputs)
            if (!r.Byte(in.Bits) || !r.Byte(in.Key)) return false;
        return true;
    }
    case HubKind::Sets: {
        std::uint16_t lead = 0;
        std::uint8_t count = 0;
        if (!r.Word(lead) || !r.Long(m.First) || !r.Byte(count) || count < 1 || count > HubSetsMost) return false;
        if (!FramesFit(m.First, count)) return false;
        // The lead travels as two's complement: 0xFFF6 becomes -10, one millisecond behind.
        m.Lead = static_cast<std::int16_t>(lead);
        m.Sets.resize(count);
        for (HubSet& s : m.Sets) {
            if (!r.Byte(s.Delay) || !r.Word(s.Present) || !r.Word(s.Gone) || (s.Present & s.Gone) != 0) return false;
            // Bit k stands for index k, slot k + 1. Present 0x0005 means two pairs follow, for
            // slots 1 and 3; the other slots keep their zero inputs.
            for (int k = 0; k < HubPlayersMost; ++k)
                if ((s.Present >> k & 1) && (!r.Byte(s.Slot[k].Bits) || !r.Byte(s.Slot[k].Key))) return false;
        }
        return true;
    }
    case HubKind::Hash:
        // The slot is on the wire only towards a station, so `way` must match the one used for
        // encoding or the frame would be read from the wrong bytes.
        if (way == HubDirection::ToStation && !GetSlot(r, m.SlotNumber)) return false;
        return r.Long(m.Frame) && m.Frame >= 1 && r.Quad(m.Hash);
    }
    return false;
}

bool KnownKind(std::uint8_t b) {
    // HubKind has a fixed underlying type, so casting any byte to it is well defined, even one
    // that matches no enumerator.
    switch (static_cast<HubKind>(b)) {
    case HubKind::Challenge:
    case HubKind::Join:
    case HubKind::Welcome:
    case HubKind::Found:
    case HubKind::JoinLeft:
    case HubKind::Close:
    case HubKind::Roster:
    case HubKind::Ready:
    case HubKind::Go:
    case HubKind::Inputs:
    case HubKind::Sets:
    case HubKind::Hash: return true;
    }
    return false;
}

} // namespace

// Empty lists are written with a count of 0 and slots as given, though DecodeHubMessage refuses a
// count or slot of 0; the caller has to supply valid fields.
std::vector<std::uint8_t> EncodeHubMessage(const HubMessage& m, HubDirection way) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(m.Kind));
    switch (m.Kind) {
    case HubKind::Challenge:
        PutBytes(out, m.Salt);
        PutBytes(out, m.Nonce);
        out.push_back(m.PasswordAsked ? 1 : 0);
        break;
    case HubKind::Join:
        PutPlayer(out, m.Player);
        out.push_back(m.ComputerShips);
        PutBytes(out, m.Proof);
        break;
    case HubKind::Welcome:
    case HubKind::Found:
    case HubKind::JoinLeft: out.push_back(m.SlotNumber); break;
    case HubKind::Close:
    case HubKind::Ready:
    case HubKind::Go: break;
    case HubKind::Roster: {
        // The count byte is taken after the cut, so it agrees with the number of records that
        // follow.
        const std::size_t n = std::min<std::size_t>(m.Players.size(), HubPlayersMost);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(m.ComputerShips);
        out.push_back(m.Draw);
        out.push_back(m.Delay);
        for (std::size_t k = 0; k < n; ++k) PutPlayer(out, m.Players[k]);
        break;
    }
    case HubKind::Inputs: {
        const std::size_t n = std::min(m.Inputs.size(), HubInputsMost);
        Put32(out, m.First);
        out.push_back(static_cast<std::uint8_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            out.push_back(m.Inputs[k].Bits);
            out.push_back(m.Inputs[k].Key);
        }
        break;
    }
    case HubKind::Sets: {
        // At the full 16 sets with 16 slots present, the message is 8 + 16 x (5 + 32) = 600 bytes.
        const std::size_t n = std::min(m.Sets.size(), HubSetsMost);
        Put16(out, static_cast<std::uint16_t>(m.Lead));
        Put32(out, m.First);
        out.push_back(static_cast<std::uint8_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            const HubSet& s = m.Sets[k];
            out.push_back(s.Delay);
            Put16(out, s.Present);
            Put16(out, s.Gone);
            // Walks the slots upwards, the same order the decoder uses, since the pairs carry no
            // slot number of their own.
            for (int slot = 0; slot < HubPlayersMost; ++slot)
                if (s.Present >> slot & 1) {
                    out.push_back(s.Slot[static_cast<std::size_t>(slot)].Bits);
                    out.push_back(s.Slot[static_cast<std::size_t>(slot)].Key);
                }
        }
        break;
    }
    case HubKind::Hash:
        if (way == HubDirection::ToStation) out.push_back(m.SlotNumber);
        Put32(out, m.Frame);
        Put64(out, m.Hash);
        break;
    }
    return out;
}

bool DecodeHubMessage(const std::uint8_t* data, std::size_t size, HubDirection way, HubMessage& m) {
    // Starts from a default message so that nothing from an earlier decode into the same `m`
    // survives, even on the early return.
    m = HubMessage{};
    if (!data || size < 1 || !KnownKind(data[0])) return false;
    m.Kind = static_cast<HubKind>(data[0]);
    Reader r(data + 1, size - 1);
    // The order matters: a kind going the wrong way is refused before its body is read, and the
    // length is tested last, so a valid body with extra bytes behind it fails too.
    const bool ok = GoesTo(m.Kind, way) && GetBody(r, way, m) && r.Left() == 0;
    if (!ok) m = HubMessage{};
    return ok;
}

} // namespace hub
