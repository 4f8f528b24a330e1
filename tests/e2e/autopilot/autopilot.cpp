// Test-only flight planner for the campaign's end-to-end test; not part of the game.
//
// Reads a demo file recorded by the game (its battle N holds the object table right after
// set-up), flies the player's ship through that battle with the game's own battle code,
// undrawn, and prints the key script that flies the same battle in the real program:
// "down KEY"/"up KEY"/"wait N" lines, N counted in retraces (frames times the retraces a
// frame takes at the chosen game speed). On standard error: the frames flown and the outcome.
//
//   autopilot DEMO BATTLE RETRACES_PER_FRAME [search hold=N horizon=N ...]
//   autopilot kills DEMO BATTLE     prints the Kills of slots 1 and 2 at that battle's start
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/record/replay.h"
#include "battle/record/trace.h"
#include "battle/state/snapshot.h"
#include "battle/state/state.h"
#include "battle/view/display.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

// Player 1's keys in the default settings, by the script's key names.
struct Key {
    const char* Name;
    std::uint8_t Scan;
    std::uint8_t Bit;
};
constexpr Key Keys[] = {{"LEFT", 75, BitTurnLeft}, {"RGHT", 77, BitTurnRight}, {"UP", 72, BitThrust},
                        {"CTRL", 29, BitFire},     {"DOWN", 80, BitReverse},   {"SHFT(R)", 54, BitSpecial}};

double Norm(double a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// A ship against the player: a computer pilot's, or the other player's in a two-player game.
bool Hostile(const BattleObject& o) {
    return o.Controller == HostilePilot || o.Controller == EnemyHuman;
}

bool Alive(int i) {
    const BattleObject& o = ObjectTable[i];
    return o.Class != 0 && o.DeathTimer == 0;
}

// The object the player goes for: the nearest hostile ship, or the enemy homeworld when it
// is nearer (or when `worldFirst` and it stands).
int PickTarget(bool worldFirst) {
    const BattleObject& me = ObjectTable[1];
    int best = 0;
    double bestD = 1e18;
    const int eh = BattleState.EnemyHomeworld;
    if (worldFirst && BattleState.MissionKind == 1 && eh >= 1 && eh <= 9 && Alive(HomeworldBase + eh))
        return HomeworldBase + eh;
    for (int i = 2; i <= ShipSlots; ++i) {
        const BattleObject& o = ObjectTable[i];
        if (!Alive(i) || !Hostile(o)) continue;
        const double d = (o.X - me.X) * (o.X - me.X) + (o.Y - me.Y) * (o.Y - me.Y);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (best == 0 && BattleState.MissionKind == 1 && eh >= 1 && eh <= 9 && Alive(HomeworldBase + eh))
        best = HomeworldBase + eh;
    return best;
}

struct Policy {
    bool WorldFirst = false;
    double Lead = 1.0; // how far ahead of the target to aim, in its frames of flight
    double FireCone = 8;
    double FireRange = 230;
    double Standoff = 90; // no thrust when this close
    bool Search = false;
    int Hold = 6;     // frames each searched choice is held
    int Horizon = 90; // frames of pursuit after it
};

std::uint8_t Decide(const Policy& p) {
    const BattleObject& me = ObjectTable[1];
    const int t = PickTarget(p.WorldFirst);
    if (t == 0) return 0;
    const BattleObject& o = ObjectTable[t];
    const double dx0 = o.X - me.X, dy0 = o.Y - me.Y;
    const double dist = std::sqrt(dx0 * dx0 + dy0 * dy0);
    const double shotSpeed = me.Speed / 10.0 + 9;
    const double frames = dist / shotSpeed * p.Lead;
    const double ov = o.Speed * 0.2;
    const double tx = o.X + std::cos(o.Heading * M_PI / 180) * ov * frames;
    const double ty = o.Y + std::sin(o.Heading * M_PI / 180) * ov * frames;
    const double want = std::atan2(ty - me.Y, tx - me.X) * 180 / M_PI;
    const double err = Norm(want - me.Heading);
    const double r = me.TurnRate;
    const double coast = r * std::fabs(r) / 2; // what the turn still carries once released
    std::uint8_t bits = 0;
    if (err - coast > 1)
        bits |= BitTurnRight;
    else if (err - coast < -1)
        bits |= BitTurnLeft;
    if (dist > p.Standoff && std::fabs(err) < 60) bits |= BitThrust;
    if (std::fabs(err) < p.FireCone && dist < p.FireRange) bits |= BitFire;
    return bits;
}

void SetKeys(std::uint8_t bits) {
    for (const Key& k : Keys) KeyDown[k.Scan] = (bits & k.Bit) ? 1 : 0;
}

bool Over() {
    return !BattleContinues();
}

// How good the battle looks for the player: hostile ships and the enemy world worn down,
// the player's ship whole and close to its next target.
double Score() {
    const BattleObject& me = ObjectTable[1];
    double s = 0;
    if (!Alive(1))
        s -= 1e6;
    else
        s += 3.0 * (me.Hull + me.Engine + me.Weapons);
    for (int i = 2; i <= ShipSlots; ++i) {
        const BattleObject& o = ObjectTable[i];
        if (o.Class == 0 || !Hostile(o)) continue;
        s -= o.DeathTimer ? 100 : 1000 + o.Hull + o.Engine + o.Weapons;
    }
    const int eh = BattleState.EnemyHomeworld;
    if (BattleState.MissionKind == 1 && eh >= 1 && eh <= 9) {
        const BattleObject& w = ObjectTable[HomeworldBase + eh];
        if (w.Class != 0)
            s -= w.DeathTimer ? 500 : 5000 + 10.0 * w.Hull;
        else
            s += 1e5;
    }
    if (BattleState.EnemiesLeft == 0) s += 1e5;
    return s;
}

// Flies `first` for `hold` frames, then the plain pursuit for `rest`; the score at the end
// (or when the battle is decided, counting an earlier end as better).
double Rollout(const Policy& p, std::uint8_t first, int hold, int rest) {
    for (int f = 0; f < hold + rest; ++f) {
        const std::uint8_t bits = f < hold ? first : Decide(p);
        SetKeys(bits);
        RunBattleFrame();
        if (Over()) return Score() + (hold + rest - f) * 10.0;
    }
    return Score();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "kills") {
        Demo demo;
        std::string error;
        const std::size_t n = std::strtoul(argv[3], nullptr, 10);
        if (!ReadDemoFile(argv[2], demo, error) || n < 1 || n > demo.Battles.size() ||
            !LoadBattleSnapshot(demo.Battles[n - 1].Snapshot, error)) {
            std::fprintf(stderr, "no battle %s in %s %s\n", argv[3], argv[2], error.c_str());
            return 1;
        }
        std::printf("%u %u\n", ObjectTable[1].Kills, ObjectTable[2].Kills);
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: autopilot DEMO BATTLE RETRACES_PER_FRAME [POLICY...]\n");
        return 2;
    }
    Demo demo;
    std::string error;
    if (!ReadDemoFile(argv[1], demo, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::size_t battle = std::strtoul(argv[2], nullptr, 10);
    const int perFrame = std::atoi(argv[3]);
    if (battle < 1 || battle > demo.Battles.size() || perFrame < 1) {
        std::fprintf(stderr, "no battle %zu in the demo\n", battle);
        return 1;
    }
    Policy policy;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "world")
            policy.WorldFirst = true;
        else if (a == "search")
            policy.Search = true;
        else if (a.rfind("hold=", 0) == 0)
            policy.Hold = std::atoi(a.c_str() + 5);
        else if (a.rfind("horizon=", 0) == 0)
            policy.Horizon = std::atoi(a.c_str() + 8);
        else if (a.rfind("lead=", 0) == 0)
            policy.Lead = std::atof(a.c_str() + 5);
        else if (a.rfind("cone=", 0) == 0)
            policy.FireCone = std::atof(a.c_str() + 5);
        else if (a.rfind("range=", 0) == 0)
            policy.FireRange = std::atof(a.c_str() + 5);
        else if (a.rfind("standoff=", 0) == 0)
            policy.Standoff = std::atof(a.c_str() + 5);
    }

    // No window and no script: nothing may end the run at a look at the keyboard.
    machine::SetCloseHandler(nullptr);
    // Keyboard polls let virtual time pass instead of sleeping.
    machine::detail::UseVirtualTime(true);
    BattleDrawing = false;
    BuildTrigTables();
    Settings.SoundEffects = false;
    Settings.Keys[1] = KeyBinding{75, 77, 72, 29, 80, 54};
    if (!LoadBattleSnapshot(demo.Battles[battle - 1].Snapshot, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // AUTOPILOT_TRACE=FILE: the planned battle's trace, to compare with the real run's.
    std::FILE* trace =
        std::getenv("AUTOPILOT_TRACE") ? std::fopen(std::getenv("AUTOPILOT_TRACE"), "w") : nullptr;
    std::vector<std::uint8_t> plan;
    const int limit = 20000;
    if (policy.Search) {
        // Every few frames, try each key combination against the pursuit and keep the best.
        const std::vector<std::uint8_t> start = SaveBattleSnapshot();
        bool over = false;
        while (!over && static_cast<int>(plan.size()) < limit) {
            const std::vector<std::uint8_t> here = SaveBattleSnapshot();
            std::uint8_t bestBits = 0;
            double best = -1e18;
            const std::uint8_t pursuit = Decide(policy);
            std::vector<std::uint8_t> tries{pursuit, static_cast<std::uint8_t>(pursuit | BitSpecial)};
            for (std::uint8_t turn : {std::uint8_t{0}, BitTurnLeft, BitTurnRight})
                for (std::uint8_t go : {std::uint8_t{0}, BitThrust, BitReverse})
                    for (std::uint8_t fire : {std::uint8_t{0}, BitFire})
                        tries.push_back(static_cast<std::uint8_t>(turn | go | fire));
            for (std::uint8_t bits : tries) {
                LoadBattleSnapshot(here, error);
                const double v = Rollout(policy, bits, policy.Hold, policy.Horizon);
                if (v > best) {
                    best = v;
                    bestBits = bits;
                }
            }
            LoadBattleSnapshot(here, error);
            for (int f = 0; f < policy.Hold && !over; ++f) {
                SetKeys(bestBits);
                plan.push_back(bestBits);
                RunBattleFrame();
                over = Over();
            }
        }
        // Fly the chosen plan once more from the start, exactly as the game will.
        LoadBattleSnapshot(start, error);
        const std::vector<std::uint8_t> chosen = plan;
        plan.clear();
        for (std::uint8_t bits : chosen) {
            SetKeys(bits);
            plan.push_back(bits);
            RunBattleFrame();
            if (trace) std::fputs(TraceFrame().c_str(), trace);
            if (Over()) break;
        }
    } else {
        while (static_cast<int>(plan.size()) < limit) {
            const std::uint8_t bits = Decide(policy);
            SetKeys(bits);
            plan.push_back(bits);
            RunBattleFrame();
            if (trace) std::fputs(TraceFrame().c_str(), trace);
            if (Over()) break;
        }
    }
    std::fprintf(stderr, "frames %zu enemies %d slot1 class %d hull %d homeworld %d\n", plan.size(),
                 BattleState.EnemiesLeft, ObjectTable[1].Class, ObjectTable[1].Hull,
                 BattleState.EnemyHomeworld ? ObjectTable[HomeworldBase + BattleState.EnemyHomeworld].Class
                                            : -1);

    if (trace) std::fclose(trace);
    // The plan as key changes; every key let go at the end.
    std::uint8_t held = 0;
    int idle = 0;
    plan.push_back(0);
    for (std::uint8_t bits : plan) {
        if (bits != held) {
            if (idle) std::printf("wait %d\n", idle * perFrame);
            idle = 0;
            for (const Key& k : Keys) {
                if ((bits & k.Bit) && !(held & k.Bit)) std::printf("down %s\n", k.Name);
                if (!(bits & k.Bit) && (held & k.Bit)) std::printf("up %s\n", k.Name);
            }
            held = bits;
        }
        ++idle;
    }
    return BattleState.EnemiesLeft == 0 || (BattleState.MissionKind == 1 && ObjectTable[1].Class != 0) ? 0
                                                                                                       : 3;
}
