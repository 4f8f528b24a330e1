#include "battle/lockstep.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "battle/input.h"
#include "battle/levelfile.h"
#include "battle/state.h"
#include "machine/files/files.h"
#include "machine/runtime/random.h"

namespace {

// ---- One walk over the state, for hashing, dumping, saving and loading -------------------

struct StateRefs {
    Array1<BattleObject, Objects>& Table;
    Array1<Array1<double, Objects>, Objects>& Distance;
    BattleStateRecord& Globals;
    std::uint32_t& Seed;
};

// `all` adds what only the pictures need (stars, the random seed) to the deciding state.
template <typename V> void Walk(V& v, StateRefs s, bool all) {
    for (int i = 1; i <= Objects; ++i) {
        BattleObject& o = s.Table[i];
        v.Scope("Object", i);
        v.F("Class", o.Class);
        v.F("Controller", o.Controller);
        v.F("Target", o.Target);
        v.F("X", o.X);
        v.F("Y", o.Y);
        v.F("Hull", o.Hull);
        v.F("Engine", o.Engine);
        v.F("Weapons", o.Weapons);
        v.F("Energy", o.Energy);
        v.F("DeathTimer", o.DeathTimer);
        v.F("Speed", o.Speed);
        v.F("Heading", o.Heading);
        v.F("TurnRate", o.TurnRate);
        v.F("FireDelay", o.FireDelay);
        v.F("TurnLeft", o.Controls.TurnLeft);
        v.F("TurnRight", o.Controls.TurnRight);
        v.F("Thrust", o.Controls.Thrust);
        v.F("Fire", o.Controls.Fire);
        v.F("Reverse", o.Controls.Reverse);
        v.F("Special", o.Controls.Special);
        v.F("Cloaked", o.Cloaked);
        v.F("SpecialOn", o.SpecialOn);
        v.F("PilotMode", o.PilotMode);
        v.F("PilotTimer", o.PilotTimer);
        v.F("SpecialRest", o.SpecialRest);
        v.F("WantsSpecial", o.WantsSpecial);
        v.F("NearestHome", o.NearestHome);
        v.F("Kills", o.Kills);
        v.F("Name", o.Name);
        for (int p = 1; p <= ProjectilesPerSlot; ++p) {
            Projectile& shot = o.Projectiles[p];
            v.Scope2("Object", i, "Projectile", p);
            v.F("Heading", shot.Heading);
            v.F("Life", shot.Life);
            v.F("Speed", shot.Speed);
            v.F("X", shot.X);
            v.F("Y", shot.Y);
        }
    }
    for (int a = 1; a <= Objects; ++a) {
        v.Scope("SquaredDistance", a);
        for (int b = 1; b <= Objects; ++b) v.Fi(b, s.Distance[a][b]);
    }
    BattleStateRecord& g = s.Globals;
    v.Scope("BattleState", 0);
    v.F("FrameCounter", g.FrameCounter);
    v.F("EnemiesLeft", g.EnemiesLeft);
    v.F("LocalSlot", g.LocalSlot);
    v.F("GameKind", g.GameKind);
    v.F("Level", g.Level);
    v.F("MissionKind", g.MissionKind);
    v.F("MissionFlag", g.MissionFlag);
    v.F("EnemyHomeworld", g.EnemyHomeworld);
    v.F("Zoom", g.Zoom);
    v.F("CameraX", g.CameraX);
    v.F("CameraY", g.CameraY);
    v.F("PrevCameraX", g.PrevCameraX);
    v.F("PrevCameraY", g.PrevCameraY);
    v.F("MessageLine", g.MessageLine);
    v.F("MessageSender", g.MessageSender);
    v.F("MessageTimer", g.MessageTimer);
    v.F("LastKey", g.LastKey);
    for (int k = 1; k <= ShipSlots; ++k) {
        v.Scope("Chat", k);
        v.F("ChatOpen", g.ChatOpen[k]);
        v.F("ChatLine", g.ChatLine[k]);
    }
    if (!all) return;
    for (int k = 1; k <= StarCount; ++k) {
        v.Scope("Star", k);
        v.F("X", g.Star[k].X);
        v.F("Y", g.Star[k].Y);
    }
    v.Scope("Random", 0);
    v.F("Seed", s.Seed);
}

StateRefs LiveState() {
    return {ObjectTable, SquaredDistance, BattleState, machine::RandSeed};
}

template <typename T> std::uint64_t Bits(T x) {
    if constexpr (std::is_same_v<T, double>) {
        std::uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    } else if constexpr (std::is_same_v<T, bool>) {
        return x ? 1 : 0;
    } else {
        return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(x));
    }
}

// Appends fields little-endian: integers at their width, reals as their 64 bits, strings as
// a 16-bit length and the characters.
struct Writer {
    std::vector<std::uint8_t>& Out;
    void Scope(const char*, int) {}
    void Scope2(const char*, int, const char*, int) {}
    template <typename T> void Fi(int, T& x) { F("", x); }
    template <typename T> void F(const char*, T& x) {
        const std::uint64_t u = Bits(x);
        for (std::size_t k = 0; k < sizeof(T); ++k) Out.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
    }
    void F(const char*, std::string& x) {
        const std::size_t n = std::min<std::size_t>(x.size(), 0xFFFF);
        Out.push_back(static_cast<std::uint8_t>(n));
        Out.push_back(static_cast<std::uint8_t>(n >> 8));
        Out.insert(Out.end(), x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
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

struct Hasher {
    std::uint64_t H = 14695981039346656037ull;
    void Byte(std::uint8_t b) {
        H ^= b;
        H *= 1099511628211ull;
    }
    void Scope(const char*, int) {}
    void Scope2(const char*, int, const char*, int) {}
    template <typename T> void Fi(int, T& x) { F("", x); }
    template <typename T> void F(const char*, T& x) {
        const std::uint64_t u = Bits(x);
        for (std::size_t k = 0; k < sizeof(T); ++k) Byte(static_cast<std::uint8_t>(u >> (8 * k)));
    }
    void F(const char*, std::string& x) {
        Byte(static_cast<std::uint8_t>(x.size()));
        Byte(static_cast<std::uint8_t>(x.size() >> 8));
        for (char c : x) Byte(static_cast<std::uint8_t>(c));
    }
};

// The hash every station of a linked game shares. Each station names the objects' pilots
// relative to its own player (allied, enemy), follows its own ship with the camera and reads
// its own keys; those fields are left out, and a pilot counts only as what it is (a player, a
// computer pilot, nobody), which every station agrees on.
bool StationOwn(const char* name) {
    static constexpr const char* Own[] = {"LocalSlot",   "EnemiesLeft", "CameraX", "CameraY",
                                          "PrevCameraX", "PrevCameraY", "Zoom",    "LastKey"};
    for (const char* o : Own)
        if (std::strcmp(name, o) == 0) return true;
    return false;
}

std::uint8_t PilotKind(std::uint8_t controller) {
    switch (controller) {
    case LocalPlayer:
    case AlliedHuman:
    case EnemyHuman: return 1;
    case AlliedPilot:
    case HostilePilot: return 2;
    default: return controller == Absent ? 0 : 3;
    }
}

struct SharedHasher : Hasher {
    template <typename T> void F(const char* name, T& x) {
        if (StationOwn(name)) return;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (std::strcmp(name, "Controller") == 0) {
                std::uint8_t kind = PilotKind(x);
                Hasher::F(name, kind);
                return;
            }
        }
        Hasher::F(name, x);
    }
    template <typename T> void Fi(int, T& x) { Hasher::F("", x); }
};

struct Dumper {
    std::string Out;
    std::string Prefix;
    void Scope(const char* name, int i) {
        Prefix = i ? std::string(name) + "[" + std::to_string(i) + "]." : std::string(name) + ".";
    }
    void Scope2(const char* a, int i, const char* b, int j) {
        Prefix = std::string(a) + "[" + std::to_string(i) + "]." + b + "[" + std::to_string(j) + "].";
    }
    void Line(const std::string& name, const std::string& value) {
        Out += Prefix + name + " " + value + "\n";
    }
    template <typename T> void Fi(int i, T& x) { F(std::to_string(i).c_str(), x); }
    void F(const char* name, double& x) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        Line(name, buf);
    }
    void F(const char* name, bool& x) { Line(name, x ? "1" : "0"); }
    void F(const char* name, std::string& x) { Line(name, "\"" + x + "\""); }
    template <typename T> void F(const char* name, T& x) { Line(name, std::to_string(+x)); }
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

// ---- Demo state ----------------------------------------------------------------------------

enum class DemoMode { None, Recording, Playing };

DemoMode Mode = DemoMode::None;
Demo Current;
std::string RecordPath;
std::size_t PlayBattle = 0; // index of the battle being (or next to be) played
std::size_t PlayFrame = 0;  // next frame of it
bool BattleOpen = false;    // a recorded battle is in progress
std::FILE* TraceOut = nullptr;
bool TraceOwned = false;

// Inputs seen by the link hooks while recording this frame.
std::vector<SlotInput> Heard;
BattleLinkPort RealLink;

void HeardExchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    if (RealLink.Exchange) {
        RealLink.Exchange(bits, key, otherBits, otherKey);
    } else {
        otherBits = 0;
        otherKey = 0;
    }
    const int local = BattleState.LocalSlot;
    Heard.push_back({static_cast<std::uint8_t>(local), bits, key});
    Heard.push_back({static_cast<std::uint8_t>(3 - local), otherBits, otherKey});
    std::sort(Heard.begin(), Heard.end(),
              [](const SlotInput& a, const SlotInput& b) { return a.Slot < b.Slot; });
}

void HeardRing(int speaker, std::uint8_t first, std::uint8_t second, std::uint8_t& resultFirst,
               std::uint8_t& resultSecond) {
    if (RealLink.Ring) {
        RealLink.Ring(speaker, first, second, resultFirst, resultSecond);
    } else if (speaker == BattleState.LocalSlot) {
        resultFirst = first;
        resultSecond = second;
    } else {
        resultFirst = 0;
        resultSecond = 0;
    }
    Heard.push_back({static_cast<std::uint8_t>(speaker), resultFirst, resultSecond});
}

std::uint8_t BitsOf(int slot) {
    return PackControlBits(ObjectTable[slot].Controls);
}

void RecordFrameInputs() {
    DemoFrame frame;
    switch (BattleState.GameKind) {
    case OnePlayer: frame.Inputs.push_back({1, BitsOf(1), BattleState.LastKey}); break;
    case TwoPlayersOneKeyboard:
        frame.Inputs.push_back({1, BitsOf(1), BattleState.LastKey});
        frame.Inputs.push_back({2, BitsOf(2), 0});
        break;
    default: frame.Inputs = Heard; break;
    }
    Current.Battles.back().Frames.push_back(std::move(frame));
}

// Step 3 of a played frame: the same order of effects as the live step, from the demo.
void PlayFrameInputs(const DemoFrame& frame) {
    BattleState.LastKey = 0;
    const int local = BattleState.LocalSlot;
    for (const SlotInput& in : frame.Inputs)
        if (in.Slot == local) BattleState.LastKey = in.Key;
    switch (BattleState.GameKind) {
    case OnePlayer:
        for (const SlotInput& in : frame.Inputs) {
            ObjectTable[in.Slot].Controls = UnpackControlBits(in.Bits);
            if (in.Slot == 1) ApplyOnePlayerCommand(in.Key);
        }
        break;
    case TwoPlayersOneKeyboard: {
        std::uint8_t key = 0;
        for (const SlotInput& in : frame.Inputs) {
            ObjectTable[in.Slot].Controls = UnpackControlBits(in.Bits);
            if (in.Slot == 1) key = in.Key;
        }
        if (key == 27) {
            StartShipDying(1);
            StartShipDying(2);
        }
        break;
    }
    case SerialCable:
    case ModemLine:
        for (const SlotInput& in : frame.Inputs) ObjectTable[in.Slot].Controls = UnpackControlBits(in.Bits);
        for (const SlotInput& in : frame.Inputs) ApplyLinkedCommand(in.Slot, in.Key);
        break;
    default:
        for (const SlotInput& in : frame.Inputs) {
            ObjectTable[in.Slot].Controls = UnpackControlBits(in.Bits);
            ApplyLinkedCommand(in.Slot, in.Key);
        }
        break;
    }
}

// ---- Byte helpers of the demo file ---------------------------------------------------------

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
std::uint64_t Fnv(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t k = 0; k < n; ++k) {
        h ^= p[k];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr char DemoMagic[8] = {'D', 'R', 'E', 'L', 'D', 'E', 'M', 'O'};

} // namespace

// ---- Public: hash, dump, snapshots -----------------------------------------------------------

std::uint64_t StateHash() {
    Hasher h;
    Walk(h, LiveState(), false);
    return h.H;
}

std::uint64_t SharedStateHash() {
    SharedHasher h;
    Walk(h, LiveState(), false);
    return h.H;
}

std::string StateDump() {
    Dumper d;
    Walk(d, LiveState(), false);
    return d.Out;
}

std::vector<std::uint8_t> SaveBattleSnapshot() {
    std::vector<std::uint8_t> out(std::begin(SnapshotTag), std::end(SnapshotTag));
    Writer w{out};
    Walk(w, LiveState(), true);
    return out;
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

// ---- Public: demo files ----------------------------------------------------------------------

std::vector<std::uint8_t> EncodeDemo(const Demo& demo) {
    std::vector<std::uint8_t> out(std::begin(DemoMagic), std::end(DemoMagic));
    Put16(out, DemoVersion);
    for (const DemoBattle& b : demo.Battles) {
        const std::size_t start = out.size();
        out.push_back('B');
        Put32(out, static_cast<std::uint32_t>(b.Snapshot.size()));
        out.insert(out.end(), b.Snapshot.begin(), b.Snapshot.end());
        Put32(out, static_cast<std::uint32_t>(b.Frames.size()));
        for (const DemoFrame& f : b.Frames) {
            out.push_back(static_cast<std::uint8_t>(f.Inputs.size()));
            for (const SlotInput& in : f.Inputs) {
                out.push_back(in.Slot);
                out.push_back(in.Bits);
                out.push_back(in.Key);
            }
        }
        Put64(out, Fnv(out.data() + start, out.size() - start));
    }
    out.push_back('E');
    return out;
}

bool DecodeDemo(const std::vector<std::uint8_t>& bytes, Demo& demo, std::string& error) {
    demo.Battles.clear();
    if (bytes.size() < 10 || std::memcmp(bytes.data(), DemoMagic, 8) != 0) {
        error = "not a Drellvane demo file";
        return false;
    }
    const unsigned version = bytes[8] | (bytes[9] << 8);
    if (version != DemoVersion) {
        error = "demo file of version " + std::to_string(version) + "; this program plays version " +
                std::to_string(DemoVersion);
        return false;
    }
    std::size_t pos = 10;
    auto left = [&] { return bytes.size() - pos; };
    auto get32 = [&] {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(bytes[pos++]) << (8 * k);
        return v;
    };
    auto damaged = [&](const std::string& what) {
        error = "demo file damaged at byte " + std::to_string(pos) + ": " + what;
        demo.Battles.clear();
        return false;
    };
    while (true) {
        if (left() < 1) return damaged("it ends too early");
        if (bytes[pos] == 'E') {
            if (left() != 1) return damaged("bytes after its end");
            return true;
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
        if (frames > left()) return damaged("it ends too early");
        battle.Frames.reserve(frames);
        for (std::uint32_t f = 0; f < frames; ++f) {
            if (left() < 1) return damaged("it ends too early");
            const std::size_t n = bytes[pos++];
            if (n > ShipSlots || left() < 3 * n) return damaged("a frame is broken");
            DemoFrame frame;
            for (std::size_t k = 0; k < n; ++k) {
                SlotInput in{bytes[pos], bytes[pos + 1], bytes[pos + 2]};
                pos += 3;
                if (!InRange(in.Slot, 1, ShipSlots)) return damaged("a frame names no ship slot");
                frame.Inputs.push_back(in);
            }
            battle.Frames.push_back(std::move(frame));
        }
        if (left() < 8) return damaged("it ends too early");
        const std::uint64_t sum = Fnv(bytes.data() + start, pos - start);
        std::uint64_t stored = get32();
        stored |= static_cast<std::uint64_t>(get32()) << 32;
        if (sum != stored) return damaged("a battle's checksum is wrong");
        demo.Battles.push_back(std::move(battle));
    }
}

bool WriteDemoFile(const std::string& path, const Demo& demo, std::string& error) {
    const std::vector<std::uint8_t> bytes = EncodeDemo(demo);
    // A temporary file renamed over the old one: a crash never leaves half a demo.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error = "cannot write the demo file " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot write the demo file " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool ReadDemoFile(const std::string& path, Demo& demo, std::string& error) {
    std::string text, why;
    if (!machine::ReadOutsideFile(path, machine::ScriptFileLimit, text, why)) {
        error = "cannot read the demo file " + path + ": " + why;
        return false;
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (!DecodeDemo(bytes, demo, error)) {
        error = path + ": " + error;
        return false;
    }
    for (std::size_t b = 0; b < demo.Battles.size(); ++b) {
        // Check every start now, so a bad file is refused before any battle is played.
        const std::vector<std::uint8_t> saved = SaveBattleSnapshot();
        std::string why;
        const bool ok = LoadBattleSnapshot(demo.Battles[b].Snapshot, why);
        std::string ignored;
        LoadBattleSnapshot(saved, ignored);
        if (!ok) {
            error = path + ": battle " + std::to_string(b + 1) + ": " + why;
            demo.Battles.clear();
            return false;
        }
    }
    return true;
}

bool StartDemoRecording(const std::string& path, std::string& error) {
    StopDemo();
    Current = Demo{};
    if (!WriteDemoFile(path, Current, error)) return false; // fail now, not after a battle
    RecordPath = path;
    Mode = DemoMode::Recording;
    return true;
}

bool StartDemoPlayback(const std::string& path, std::string& error) {
    Demo demo;
    if (!ReadDemoFile(path, demo, error)) return false;
    StartDemoPlayback(demo);
    return true;
}

void StartDemoPlayback(const Demo& demo) {
    StopDemo();
    Current = demo;
    PlayBattle = 0;
    PlayFrame = 0;
    Mode = DemoMode::Playing;
}

void StopDemo() {
    if (Mode == DemoMode::Recording && BattleOpen) LockstepBattleEnd();
    Mode = DemoMode::None;
    BattleOpen = false;
}

bool DemoRecording() {
    return Mode == DemoMode::Recording;
}
bool DemoPlaying() {
    return Mode == DemoMode::Playing;
}
bool DemoFinished() {
    return Mode == DemoMode::Playing && PlayBattle >= Current.Battles.size();
}
const Demo& RecordedDemo() {
    return Current;
}

// ---- Public: trace ---------------------------------------------------------------------------

std::string TraceFrame() {
    std::string out;
    char buf[160];
    const unsigned frame = BattleState.FrameCounter;
    for (int i = 1; i <= Objects; ++i) {
        const BattleObject& o = ObjectTable[i];
        if (o.Class == 0) continue;
        std::snprintf(buf, sizeof buf, "%u %d %u %u %.17g %.17g %d %d %d %d %d %d %d %u %u %u %u", frame, i,
                      o.Class, o.Controller, o.X, o.Y, o.Heading, o.Speed, o.TurnRate, o.Hull, o.Engine,
                      o.Weapons, o.Energy, o.DeathTimer, o.PilotMode, o.PilotTimer, o.Target);
        out += buf;
        for (int p = 1; p <= ProjectilesPerSlot; ++p) {
            const Projectile& s = o.Projectiles[p];
            if (s.Life <= 0) continue;
            std::snprintf(buf, sizeof buf, " %d:%d,%d,%d,%.17g,%.17g", p, s.Heading, s.Life, s.Speed, s.X,
                          s.Y);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

void StartTrace(std::FILE* out) {
    StopTrace();
    TraceOut = out;
    TraceOwned = false;
}

bool StartTraceFile(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write the trace file " + path;
        return false;
    }
    StartTrace(f);
    TraceOwned = true;
    return true;
}

void StopTrace() {
    if (TraceOut && TraceOwned) std::fclose(TraceOut);
    if (TraceOut && !TraceOwned) std::fflush(TraceOut);
    TraceOut = nullptr;
    TraceOwned = false;
}

// ---- Public: hooks of the loop ---------------------------------------------------------------

void LockstepBattleStart() {
    if (Mode == DemoMode::Recording) {
        Current.Battles.push_back(DemoBattle{SaveBattleSnapshot(), {}});
        BattleOpen = true;
    } else if (Mode == DemoMode::Playing && PlayBattle < Current.Battles.size()) {
        std::string error;
        // Checked when the demo was read; a snapshot made in memory is ours.
        LoadBattleSnapshot(Current.Battles[PlayBattle].Snapshot, error);
        PlayFrame = 0;
    }
}

void LockstepControls() {
    if (Mode == DemoMode::Playing) {
        if (PlayBattle < Current.Battles.size() && PlayFrame < Current.Battles[PlayBattle].Frames.size())
            PlayFrameInputs(Current.Battles[PlayBattle].Frames[PlayFrame++]);
        return;
    }
    if (Mode != DemoMode::Recording || !BattleOpen) {
        ReadControlsAndCommands();
        return;
    }
    Heard.clear();
    RealLink = BattleLink;
    BattleLink.Exchange = HeardExchange;
    BattleLink.Ring = HeardRing;
    ReadControlsAndCommands();
    // What the frame learnt about the link (lost, left) stays; only the calls go back.
    BattleLink.Exchange = RealLink.Exchange;
    BattleLink.Ring = RealLink.Ring;
    RecordFrameInputs();
}

bool LockstepFrameEnd() {
    if (TraceOut) {
        std::fputs(TraceFrame().c_str(), TraceOut);
        // Frame by frame, so a run that is killed (or whose peer is) leaves its trace whole.
        std::fflush(TraceOut);
    }
    if (Mode != DemoMode::Playing) return true;
    if (PlayBattle >= Current.Battles.size()) return false;
    return PlayFrame < Current.Battles[PlayBattle].Frames.size();
}

void LockstepBattleEnd() {
    if (TraceOut) {
        std::fflush(TraceOut);
        // One line per battle that every station of a linked game must agree on.
        std::fprintf(stderr, "drellvane: battle over after frame %u: shared hash %016" PRIx64 "\n",
                     static_cast<unsigned>(BattleState.FrameCounter), SharedStateHash());
    }
    if (Mode == DemoMode::Recording && BattleOpen) {
        BattleOpen = false;
        std::string error;
        if (!WriteDemoFile(RecordPath, Current, error)) std::fprintf(stderr, "%s\n", error.c_str());
    } else if (Mode == DemoMode::Playing && PlayBattle < Current.Battles.size()) {
        ++PlayBattle;
        PlayFrame = 0;
    }
}
