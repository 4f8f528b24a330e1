/*
 * Turns ring notes into bytes and back, keeping no state between calls. The encoder writes the
 * kind's character first and then only the fields that kind uses; the decoder branches on that
 * character and checks lengths and slot ranges before it accepts anything. Status and decision
 * notes both end in a record, so one pair of helpers writes and reads it for both. A change to the
 * layout on one side has to be made on the other as well.
 */
#include "link/ring/ringnotes.h"

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never passes
// through a signed int. The caller has checked that four bytes are there.
std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Cannot be mistaken for a count, since counts stop at 16. A known record with no inputs is a
// single 0 byte, which stays distinct from this.
constexpr std::uint8_t NoRecord = 0xFF;
constexpr std::uint8_t LeftBit = 0x80;

void PutRecord(std::vector<std::uint8_t>& out, const NoteRecord& r) {
    if (!r.Known) {
        out.push_back(NoRecord);
        return;
    }
    // GetRecord refuses a count above 16, so inputs past the sixteenth are dropped here.
    const std::size_t n = r.Inputs.size() < 16 ? r.Inputs.size() : 16;
    out.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const NoteInput& in = r.Inputs[k];
        out.push_back(static_cast<std::uint8_t>(in.Slot | (in.Left ? LeftBit : 0)));
        out.push_back(in.Bits);
        out.push_back(in.Key);
    }
}

// The record at `p` that must take exactly the `size` bytes left.
bool GetRecord(const std::uint8_t* p, std::size_t size, NoteRecord& r) {
    r = NoteRecord{};
    if (size < 1) return false;
    if (p[0] == NoRecord) return size == 1;
    const std::size_t n = p[0];
    // Two inputs, for example, need exactly 1 + 3 * 2 = 7 bytes; a shorter or longer tail is
    // refused.
    if (n > 16 || size != 1 + 3 * n) return false;
    std::uint32_t seen = 0;
    r.Known = true;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* e = p + 1 + 3 * k;
        NoteInput in;
        in.Slot = e[0] & ~LeftBit;
        in.Left = (e[0] & LeftBit) != 0;
        in.Bits = e[1];
        in.Key = e[2];
        // `seen` uses bit s for slot s, unlike the s - 1 of Gone. A repeated slot fails the whole
        // record, leaving `r` partly filled.
        if (in.Slot < 1 || in.Slot > 16 || (seen >> in.Slot & 1)) return false;
        seen |= 1u << in.Slot;
        r.Inputs.push_back(in);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeRingNote(const RingNote& note) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(note.Kind));
    switch (note.Kind) {
    case RingNoteKind::Status:
        out.push_back(note.Round);
        Put32(out, note.Frame);
        PutRecord(out, note.Record);
        break;
    case RingNoteKind::Decision:
        out.push_back(note.Round);
        out.push_back(note.Opener);
        out.push_back(static_cast<std::uint8_t>(note.Gone >> 8));
        out.push_back(static_cast<std::uint8_t>(note.Gone));
        Put32(out, note.Frame);
        PutRecord(out, note.Record);
        break;
    case RingNoteKind::Hash:
        Put32(out, note.Frame);
        Put32(out, static_cast<std::uint32_t>(note.Hash >> 32));
        Put32(out, static_cast<std::uint32_t>(note.Hash));
        break;
    case RingNoteKind::Apart: Put32(out, note.Frame); break;
    case RingNoteKind::JoinLeft: out.push_back(note.Opener); break;
    }
    return out;
}

bool DecodeRingNote(const std::uint8_t* data, std::size_t size, RingNote& note) {
    // Fields the kind does not carry keep their defaults. After a false return the note may be
    // half filled and must not be used.
    note = RingNote{};
    if (data == nullptr || size < 1) return false;
    const std::uint8_t* p = data + 1;
    const std::size_t left = size - 1;
    switch (data[0]) {
    case 'S':
        if (left < 6) return false;
        note.Kind = RingNoteKind::Status;
        note.Round = p[0];
        note.Frame = Get32(p + 1);
        return GetRecord(p + 5, left - 5, note.Record);
    case 'D':
        // Round, opener, two bytes of Gone and four of frame make 8, plus at least the record's
        // count byte.
        if (left < 9) return false;
        note.Kind = RingNoteKind::Decision;
        note.Round = p[0];
        note.Opener = p[1];
        note.Gone = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
        note.Frame = Get32(p + 4);
        // The range test comes first because an opener of 0 would make the shift count negative.
        // An opener that is itself given up could not free the new ring.
        if (note.Opener < 1 || note.Opener > 16 || (note.Gone >> (note.Opener - 1) & 1)) return false;
        return GetRecord(p + 8, left - 8, note.Record);
    case 'H':
        if (left != 12) return false;
        note.Kind = RingNoteKind::Hash;
        note.Frame = Get32(p);
        note.Hash = static_cast<std::uint64_t>(Get32(p + 4)) << 32 | Get32(p + 8);
        return true;
    case 'O':
        if (left != 4) return false;
        note.Kind = RingNoteKind::Apart;
        note.Frame = Get32(p);
        return true;
    case 'J':
        if (left != 1 || p[0] < 1 || p[0] > 16) return false;
        note.Kind = RingNoteKind::JoinLeft;
        note.Opener = p[0];
        return true;
    default: return false;
    }
}
