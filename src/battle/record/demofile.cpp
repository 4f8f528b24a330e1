/*
 * Turns a Demo into bytes and back, wholly in memory. EncodeDemo appends each battle as a tagged
 * block to one growing vector and closes it with a hash of the bytes just appended. DecodeDemo
 * walks the same layout with a single cursor, tests the bytes left before it reads, and hashes the
 * same ranges again to compare. The two mirror each other field by field, so a change of order or
 * width in one needs the same change in the other. When decoding fails, the caller's list of
 * battles is left empty.
 */
#include "battle/record/demofile.h"

#include <cstring>
#include <iterator>

#include "battle/state/state.h"

namespace {

// Keeps the low 16 bits, low byte first: 0x0102 is appended as 02 01. Put32 and Put64 build on
// this by handing over the low half first.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}
// 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps modulo 2^64 by
// intent. An empty range returns the starting value.
std::uint64_t Fnv(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t k = 0; k < n; ++k) {
        h ^= p[k];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr char DemoMagic[8] = {'D', 'R', 'E', 'L', 'D', 'E', 'M', 'O'};
// Shares a byte with the slot number, which therefore has seven bits: slot 3 given up is stored as
// 0x83.
constexpr std::uint8_t GoneBit = 0x80;

} // namespace

std::vector<std::uint8_t> EncodeDemo(const Demo& demo) {
    std::vector<std::uint8_t> out(std::begin(DemoMagic), std::end(DemoMagic));
    // The version stands ahead of the battles, so all of them are looked through first. One battle
    // with a record makes the whole file the recorded version.
    bool recorded = false;
    for (const DemoBattle& b : demo.Battles) recorded = recorded || !b.Recorded.empty();
    Put16(out, recorded ? DemoVersionRecorded : DemoVersion);
    for (const DemoBattle& b : demo.Battles) {
        // An offset and not a pointer, because the vector may move its bytes as it grows. It is
        // taken before the tag, so the tag is hashed too.
        const std::size_t start = out.size();
        out.push_back('B');
        Put32(out, static_cast<std::uint32_t>(b.Snapshot.size()));
        out.insert(out.end(), b.Snapshot.begin(), b.Snapshot.end());
        Put32(out, static_cast<std::uint32_t>(b.Frames.size()));
        for (const FrameInputs& f : b.Frames) {
            // A frame takes 1 + 3 * n bytes: two inputs make 7, and a frame without inputs is a
            // single 0.
            out.push_back(static_cast<std::uint8_t>(f.Inputs.size()));
            for (const SlotInput& in : f.Inputs) {
                out.push_back(static_cast<std::uint8_t>(in.Slot | (in.Gone ? GoneBit : 0)));
                out.push_back(in.Bits);
                out.push_back(in.Key);
            }
        }
        // The hash is computed before Put64 appends anything, so the checksum does not cover
        // itself.
        Put64(out, Fnv(out.data() + start, out.size() - start));
        if (b.Recorded.empty()) continue;
        const std::size_t record = out.size();
        out.push_back('C');
        Put32(out, b.FirstFrame);
        Put32(out, static_cast<std::uint32_t>(b.Recorded.size()));
        for (const std::vector<std::uint8_t>& state : b.Recorded) {
            Put32(out, static_cast<std::uint32_t>(state.size()));
            out.insert(out.end(), state.begin(), state.end());
        }
        Put64(out, Fnv(out.data() + record, out.size() - record));
    }
    out.push_back('E');
    return out;
}

bool DecodeDemo(const std::vector<std::uint8_t>& bytes, Demo& demo, std::string& error) {
    demo.Battles.clear();
    // Ten bytes are the mark and the version. The size is tested first, so neither the comparison
    // nor the version read below can run past a short file.
    if (bytes.size() < 10 || std::memcmp(bytes.data(), DemoMagic, 8) != 0) {
        error = "not a Drellvane demo file";
        return false;
    }
    const unsigned version = bytes[8] | (bytes[9] << 8);
    if (version != DemoVersion && version != DemoVersionRecorded) {
        error = "demo file of version " + std::to_string(version) + "; this program plays versions " +
                std::to_string(DemoVersion) + " and " + std::to_string(DemoVersionRecorded);
        return false;
    }
    std::size_t pos = 10;
    // The cursor never passes the end, because each advance follows a length test; otherwise this
    // unsigned subtraction would wrap to a huge number.
    auto left = [&] { return bytes.size() - pos; };
    // Does no length test of its own: the caller must have made sure that four bytes are left for
    // each call.
    auto get32 = [&] {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[pos++]) << (8 * k);
        return v;
    };
    // Returns false so that a failing test can report and leave in one statement. The position
    // told is the cursor's, which may already be past the field that was wrong.
    auto damaged = [&](const std::string& what) {
        error = "demo file damaged at byte " + std::to_string(pos) + ": " + what;
        demo.Battles.clear();
        return false;
    };
    while (true) {
        if (left() < 1) return damaged("it ends too early");
        if (bytes[pos] == 'E') {
            if (left() != 1) return damaged("bytes after its end");
            // A record in a version 1 file was refused at its tag, so what this still catches is a
            // recorded version in which no battle has a record.
            bool recorded = false;
            for (const DemoBattle& b : demo.Battles) recorded = recorded || !b.Recorded.empty();
            if (recorded != (version == DemoVersionRecorded)) return damaged("version " + std::to_string(version) + " does not fit its records");
            return true;
        }
        if (bytes[pos] == 'C') {
            // A record belongs to the battle just before it. A second one for the same battle is
            // refused, since the first has left at least one state there.
            if (version != DemoVersionRecorded || demo.Battles.empty() || !demo.Battles.back().Recorded.empty())
                return damaged("a record follows no battle");
            DemoBattle& battle = demo.Battles.back();
            const std::size_t start = pos++;
            if (left() < 8) return damaged("it ends too early");
            battle.FirstFrame = get32();
            const std::uint32_t count = get32();
            // Matching the frames already read also bounds the reservation below. Zero is refused
            // because an empty Recorded means that there is no record.
            if (count != battle.Frames.size() || count == 0) return damaged("the record does not fit its battle");
            battle.Recorded.reserve(count);
            for (std::uint32_t k = 0; k < count; ++k) {
                if (left() < 4) return damaged("it ends too early");
                const std::uint32_t n = get32();
                // Compares with what is left instead of adding n to the cursor, so a huge length
                // cannot overflow the sum.
                if (left() < n) return damaged("it ends too early");
                battle.Recorded.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
                pos += n;
            }
            if (left() < 8) return damaged("it ends too early");
            const std::uint64_t sum = Fnv(bytes.data() + start, pos - start);
            // Two separate statements fix the order of the reads: low half first, as Put64 wrote
            // it.
            std::uint64_t stored = get32();
            stored |= static_cast<std::uint64_t>(get32()) << 32;
            if (sum != stored) return damaged("a record's checksum is wrong");
            continue;
        }
        if (bytes[pos] != 'B') return damaged("a battle was expected");
        const std::size_t start = pos++;
        DemoBattle battle;
        if (left() < 4) return damaged("it ends too early");
        const std::uint32_t snapLen = get32();
        if (left() < snapLen) return damaged("it ends too early");
        battle.Snapshot.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                               bytes.begin() + static_cast<std::ptrdiff_t>(pos + snapLen));
        pos += snapLen;
        if (left() < 4) return damaged("it ends too early");
        const std::uint32_t frames = get32();
        // A frame takes at least one byte, so a count above the bytes left must be wrong. Testing
        // it here keeps a damaged count from reserving a huge amount of memory.
        if (frames > left()) return damaged("it ends too early");
        battle.Frames.reserve(frames);
        for (std::uint32_t f = 0; f < frames; ++f) {
            if (left() < 1) return damaged("it ends too early");
            const std::size_t n = bytes[pos++];
            if (n > ShipSlots || left() < 3 * n) return damaged("a frame is broken");
            FrameInputs frame;
            for (std::size_t k = 0; k < n; ++k) {
                // Splits the shared byte again: 0x83 gives slot 3 with Gone set. The range test
                // below therefore sees the bare slot number.
                SlotInput in{static_cast<std::uint8_t>(bytes[pos] & ~GoneBit), bytes[pos + 1], bytes[pos + 2],
                             (bytes[pos] & GoneBit) != 0};
                pos += 3;
                if (in.Slot < 1 || in.Slot > ShipSlots) return damaged("a frame names no ship slot");
                frame.Inputs.push_back(in);
            }
            battle.Frames.push_back(std::move(frame));
        }
        if (left() < 8) return damaged("it ends too early");
        const std::uint64_t sum = Fnv(bytes.data() + start, pos - start);
        std::uint64_t stored = get32();
        stored |= static_cast<std::uint64_t>(get32()) << 32;
        if (sum != stored) return damaged("a battle's checksum is wrong");
        // The battle joins the demo only after its checksum has matched, and is then the one a
        // following record attaches to.
        demo.Battles.push_back(std::move(battle));
    }
}
