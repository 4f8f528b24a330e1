#include "battle/state/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "battle/setup/levelfile.h"
#include "battle/state/state.h"
#include "battle/state/statehash.h"
#include "battle/state/statewalk.h"
#include "machine/runtime/random.h"

namespace {

// Appends fields little-endian: integers at their width, reals as their 64 bits, strings as
// a 16-bit length and the characters.
// Writes at Pos into Out's bytes, which grow when they run short (and are cut to Pos after).
struct Writer {
    std::vector<std::uint8_t>& Out;
    std::size_t Pos = 0;
    void Scope(const char*, int) {}
    void Scope2(const char*, int, const char*, int) {}
    template <typename T> void Fi(int, T& x) { F("", x); }
    std::uint8_t* Room(std::size_t n) {
        if (Out.size() - Pos < n) Out.resize(std::max(2 * Out.size(), Pos + n));
        std::uint8_t* at = Out.data() + Pos;
        Pos += n;
        return at;
    }
    template <typename T> void F(const char*, T& x) {
        const std::uint64_t u = FieldBits(x);
        std::uint8_t* at = Room(sizeof(T));
        for (std::size_t k = 0; k < sizeof(T); ++k) at[k] = static_cast<std::uint8_t>(u >> (8 * k));
    }
    void F(const char*, std::string& x) {
        const std::size_t n = std::min<std::size_t>(x.size(), 0xFFFF);
        std::uint8_t* at = Room(2 + n);
        at[0] = static_cast<std::uint8_t>(n);
        at[1] = static_cast<std::uint8_t>(n >> 8);
        std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), at + 2);
    }
};

struct Reader {
    const std::vector<std::uint8_t>& In;
    std::size_t Pos = 0;
    bool Failed = false;
    void Scope(const char*, int) {}
    void Scope2(const char*, int, const char*, int) {}
    template <typename T> void Fi(int, T& x) { F("", x); }
    bool Take(std::size_t n) {
        if (Failed || In.size() - Pos < n) {
            Failed = true;
            return false;
        }
        return true;
    }
    template <typename T> void F(const char*, T& x) {
        if (!Take(sizeof(T))) return;
        std::uint64_t u = 0;
        for (std::size_t k = 0; k < sizeof(T); ++k) u |= static_cast<std::uint64_t>(In[Pos++]) << (8 * k);
        if constexpr (std::is_same_v<T, double>) {
            std::memcpy(&x, &u, sizeof x);
        } else if constexpr (std::is_same_v<T, bool>) {
            if (u > 1) Failed = true;
            x = u != 0;
        } else {
            x = static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
        }
    }
    void F(const char*, std::string& x) {
        if (!Take(2)) return;
        std::size_t n = In[Pos] | (In[Pos + 1] << 8);
        Pos += 2;
        if (n > 255 || !Take(n)) {
            Failed = true;
            return;
        }
        x.assign(In.begin() + static_cast<std::ptrdiff_t>(Pos),
                 In.begin() + static_cast<std::ptrdiff_t>(Pos + n));
        Pos += n;
    }
};

constexpr char SnapshotTag[4] = {'S', 'N', 'A', 'P'};

bool InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Positions of what is in the battle, and the camera, stay within the field a level may start
// in: far out (or not a number), they overflow the camera's and the star field's 32-bit
// arithmetic. Empty ship slots and free projectiles keep whatever they last held; homeworlds
// are used (the asteroid orbits one) whether or not they are in the battle.
bool InField(double v) {
    return std::fabs(v) <= FarthestStart;
}

// Everything a frame uses as an index or a divisor must be in its range before it is used.
bool Plausible(const Array1<BattleObject, Objects>& table, const BattleStateRecord& g, std::string& why) {
    for (int i = 1; i <= Objects; ++i) {
        const BattleObject& o = table[i];
        if (o.Class > 9 || o.Target > Objects || o.NearestHome > 9 || !InRange(o.Heading, -360, 360) ||
            ((o.Class != 0 || i > ShipSlots) && (!InField(o.X) || !InField(o.Y)))) {
            why = "object " + std::to_string(i) + " is out of range";
            return false;
        }
        for (const Projectile& p : o.Projectiles)
            if (!InRange(p.Heading, -360, 360) || (p.Life != 0 && (!InField(p.X) || !InField(p.Y)))) {
                why = "a projectile of object " + std::to_string(i) + " is out of range";
                return false;
            }
    }
    if (g.FrameCounter >= 360 || !(g.Zoom == 1 || g.Zoom == 2 || g.Zoom == 4) ||
        !InRange(g.LocalSlot, 1, ShipSlots) || g.MessageSender > Objects || g.EnemyHomeworld > 9 ||
        !InField(g.CameraX) || !InField(g.CameraY) || !InField(g.PrevCameraX) || !InField(g.PrevCameraY)) {
        why = "the battle globals are out of range";
        return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> SaveBattleSnapshot() {
    std::vector<std::uint8_t> out;
    SaveBattleSnapshot(out);
    return out;
}

void SaveBattleSnapshot(std::vector<std::uint8_t>& out) {
    // Snapshots of one battle are all about as long: room for the last one's length at once.
    static std::size_t lastSize = 4096;
    out.resize(std::max(out.size(), lastSize));
    Writer w{out};
    std::copy(std::begin(SnapshotTag), std::end(SnapshotTag), w.Room(sizeof SnapshotTag));
    Walk(w, LiveState(), true);
    out.resize(w.Pos);
    lastSize = w.Pos;
}

bool LoadBattleSnapshot(const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), SnapshotTag, 4) != 0) {
        error = "not a battle snapshot";
        return false;
    }
    // Read into copies first: a refused snapshot leaves the battle as it was.
    static Array1<BattleObject, Objects> table;
    static Array1<Array1<double, Objects>, Objects> distance;
    static BattleStateRecord globals;
    table = ObjectTable;
    distance = SquaredDistance;
    globals = BattleState;
    std::uint32_t seed = machine::RandSeed;
    Reader r{bytes};
    r.Pos = 4;
    Walk(r, StateRefs{table, distance, globals, seed}, true);
    if (r.Failed || r.Pos != bytes.size()) {
        error = "the battle snapshot is damaged";
        return false;
    }
    std::string why;
    if (!Plausible(table, globals, why)) {
        error = "the battle snapshot is damaged: " + why;
        return false;
    }
    ObjectTable = table;
    SquaredDistance = distance;
    // Sparks are pictures only and are not kept: a restored battle starts with none.
    for (Particle& p : globals.Particles) p = Particle{};
    globals.ParticleCursor = 0;
    BattleState = globals;
    machine::RandSeed = seed;
    return true;
}

bool SnapshotStateDump(const std::vector<std::uint8_t>& bytes, std::string& dump, bool all) {
    dump.clear();
    if (bytes.size() < 4 || std::memcmp(bytes.data(), SnapshotTag, 4) != 0) return false;
    static Array1<BattleObject, Objects> table;
    static Array1<Array1<double, Objects>, Objects> distance;
    static BattleStateRecord globals;
    std::uint32_t seed = 0;
    Reader r{bytes};
    r.Pos = 4;
    const StateRefs copies{table, distance, globals, seed};
    Walk(r, copies, true);
    if (r.Failed || r.Pos != bytes.size()) return false;
    dump = StateDumpOf(copies, all);
    return true;
}
