/*
 * Turns the battle state into a number or into text by passing a visitor to Walk, which alone
 * fixes the fields and their order. Hasher mixes in the bytes of the values, SharedHasher filters
 * fields by name before handing them to Hasher, and Dumper writes one line per field. Field names
 * never enter a hash, so moving a field in the walk changes the result.
 */
#include "battle/state/statehash.h"

#include <cstdio>
#include <cstring>

#include "battle/state/state.h"
#include "battle/state/statewalk.h"

namespace {

struct Hasher {
    std::uint64_t H = 14695981039346656037ull;
    void Byte(std::uint8_t b) {
        // The XOR must come before the multiplication: that order is what makes this FNV-1a and
        // not FNV-1.
        H ^= b;
        H *= 1099511628211ull;
    }
    void Scope(const char*, int) {}
    void Scope2(const char*, int, const char*, int) {}
    template <typename T> void Fi(int, T& x) { F("", x); }
    template <typename T> void F(const char*, T& x) {
        const std::uint64_t u = FieldBits(x);
        // Shifting takes the low byte first on any machine, and sizeof(T) sets the byte count: an
        // int16_t of -5 is 0xFFFB and goes in as FB, then FF.
        for (std::size_t k = 0; k < sizeof(T); ++k) Byte(static_cast<std::uint8_t>(u >> (8 * k)));
    }
    void F(const char*, std::string& x) {
        // The length goes in first, so that "ab" followed by "c" does not feed the same bytes as
        // "a" followed by "bc".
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
    // An unlisted controller value gets 3, so it is not mistaken for an empty slot.
    default: return controller == Absent ? 0 : 3;
    }
}

struct SharedHasher : Hasher {
    // Hides both F overloads of Hasher; strings pass through here and reach the string overload by
    // the call at the end. Nothing is virtual: Walk picks this F because it is a template on the
    // visitor's type.
    template <typename T> void F(const char* name, T& x) {
        if (StationOwn(name)) return;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            if (std::strcmp(name, "Controller") == 0) {
                // A local copy, because F takes a reference and the live Controller must stay as
                // it is.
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
        // Index 0 means a scope without a number: "BattleState." but "Object[3].". The prefix
        // holds until the next Scope or Scope2.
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
        // Seventeen significant digits tell any two different finite doubles apart, so a
        // difference in the last bit still shows in the dump.
        std::snprintf(buf, sizeof buf, "%.17g", x);
        Line(name, buf);
    }
    void F(const char* name, bool& x) { Line(name, x ? "1" : "0"); }
    void F(const char* name, std::string& x) { Line(name, "\"" + x + "\""); }
    template <typename T> void F(const char* name, T& x) { Line(name, std::to_string(+x)); }
};

} // namespace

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
    return StateDumpOf(LiveState());
}

std::string StateDumpOf(StateRefs state, bool all) {
    Dumper d;
    Walk(d, state, all);
    return d.Out;
}
