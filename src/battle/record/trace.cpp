/*
 * Writes the battle's objects as text to one optional stream, kept in TraceOut; while that is null
 * the hooks for the ends of frames and battles return at once. Both ways of starting go through
 * StopTrace, so a new trace first ends the one before. TraceOwned decides whether ending it closes
 * the stream or just flushes it.
 */
#include "battle/record/trace.h"

#include <cinttypes>

#include "battle/state/state.h"
#include "battle/state/statehash.h"

namespace {

std::FILE* TraceOut = nullptr;
bool TraceOwned = false;

} // namespace

std::string TraceFrame() {
    std::string out;
    char buf[160];
    const unsigned frame = BattleState.FrameCounter;
    for (int i = 1; i <= Objects; ++i) {
        const BattleObject& o = ObjectTable[i];
        if (o.Class == 0) continue;
        // Seventeen significant digits tell any two different doubles apart, so even the smallest
        // drift between two runs shows in the text.
        std::snprintf(buf, sizeof buf, "%u %d %u %u %.17g %.17g %d %d %d %d %d %d %d %u %u %u %u", frame, i,
                      o.Class, o.Controller, o.X, o.Y, o.Heading, o.Speed, o.TurnRate, o.Hull, o.Engine,
                      o.Weapons, o.Energy, o.DeathTimer, o.PilotMode, o.PilotTimer, o.Target);
        out += buf;
        for (int p = 1; p <= ProjectilesPerSlot; ++p) {
            const Projectile& s = o.Projectiles[p];
            // Spent projectiles are left out, so each one written carries its number p.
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
    // Has to follow StartTrace, which marks the stream as the caller's. A file that could not be
    // opened has left the running trace untouched.
    TraceOwned = true;
    return true;
}

void StopTrace() {
    if (TraceOut && TraceOwned) std::fclose(TraceOut);
    if (TraceOut && !TraceOwned) std::fflush(TraceOut);
    TraceOut = nullptr;
    TraceOwned = false;
}

void TraceFrameEnd() {
    if (!TraceOut) return;
    std::fputs(TraceFrame().c_str(), TraceOut);
    // Frame by frame, so a run that is killed (or whose peer is) leaves its trace whole.
    std::fflush(TraceOut);
}

void TraceBattleEnd() {
    if (!TraceOut) return;
    std::fflush(TraceOut);
    // One line per battle that every station of a linked game must agree on.
    std::fprintf(stderr, "drellvane: battle over after frame %u: shared hash %016" PRIx64 "\n",
                 static_cast<unsigned>(BattleState.FrameCounter), SharedStateHash());
}
