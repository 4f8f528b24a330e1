/*
 * Holds the battle's global state and the fixed tables the rest of the battle reads. The
 * trigonometry tables and the homeworld positions are filled by calls, so BuildTrigTables must run
 * before SinTable or CosTable is used, and PlaceHomeworlds before a homeworld's position is.
 * Effects pass through one gate that can drop them, and Opposes decides from the game kind who is
 * whose enemy.
 */
#include "battle/state/state.h"

#include <cmath>

#include "battle/io/outputledger.h"
#include "machine/runtime/arith.h"
#include "services/settings.h"
#include "sound/service.h"

Array1<BattleObject, Objects> ObjectTable;
Array1<Array1<double, Objects>, Objects> SquaredDistance;
BattleStateRecord BattleState;

// Homeworld here and NativeClass in HomeworldTable point at each other and must be changed
// together: class 6 names homeworld 8, whose native class is 6. Class 5 is the exception, sharing
// homeworld 1 with class 1.
const Array1<ShipClassRow, 9> ShipClassTable = {{
    {"Galaxy Class", "Photon Torpedoes", "Photon Spread", 1, 1, 48, "Starship", 1},
    {"D'Deridex Class", "Disrupter Cannon", "Cloaking Device", 2, 2, 104, "Warbird", 2},
    {"Unknown Class", "Magneto-Metric Guided Charges", "Structure Repair", 3, 3, 152, "Ship", 3},
    {"D'Kora Class", "Photon Torpedoes", "Tractor Beam", 4, 4, 56, "Marauder", 1},
    {"Short Range Class", "Photon Torpedoes", "Speed Bursts", 1, 1, 10, "", 1},
    {"Valiant Class", "Machine Gun Photons", "Aft Torpedo fire", 8, 5, 136, "", 3},
    {"Galor Class", "Photon Torpedoes", "Phasers", 5, 6, 64, "Ship", 1},
    {"Vor'cha Attack Crusier", "Photon Torpedoes", "Warp", 6, 7, 238, "Ship", 2},
    {"Unknown Class", "Purple things... Don't know?", "Bullet Reflection", 7, 8, 168, "", 4},
}};

const Array1<HomeworldRow, 9> HomeworldTable = {{
    {7000, 2500, 1},
    {11000, 3000, 2},
    {10000, 7000, 3},
    {12400, 5000, 4},
    {2500, 5500, 7},
    {3500, 3000, 8},
    {4500, 8000, 9},
    {7000, 5000, 6},
    {8000, 5000, 5},
}};

Array1<std::int16_t, 721, 0> SinTableStore;
Array1<std::int16_t, 721, 0> CosTableStore;

void BuildTrigTables() {
    const double pi = 3.14159265358979323846;
    for (int a = -360; a <= 360; ++a) {
        double r = a * pi / 180.0;
        // The offset of 360 makes negative angles valid indexes: -360 lands at 0, and 30 degrees
        // at 390 with the value 250.
        SinTableStore[a + 360] = static_cast<std::int16_t>(Round(500.0 * std::sin(r)));
        CosTableStore[a + 360] = static_cast<std::int16_t>(Round(500.0 * std::cos(r)));
    }
}

// Writes only the positions, leaving the other fields of objects 17 to 25 as they are.
void PlaceHomeworlds() {
    for (int h = 1; h <= 9; ++h) {
        ObjectTable[HomeworldBase + h].X = HomeworldTable[h].X;
        ObjectTable[HomeworldBase + h].Y = HomeworldTable[h].Y;
    }
}

std::string HomeworldName(int h) {
    switch (h) {
    case 1: return "Earth";
    case 8: return "DS9";
    case 9: return "Asteroid";
    default: return Settings.ShipName[HomeworldTable[h].NativeClass] + " Homeworld";
    }
}

Array1<std::int16_t, 14> EffectSample = {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

void PlayEffect(std::int16_t n) {
    // The range test must come before the lookup, since n indexes EffectSample.
    if (!Settings.SoundEffects || n < 1 || n > 14 || EffectSample[n] < 0) return;
    if (!GiveOnce(GivenKind::Effect, n)) return; // heard already, when the frame ran before
    const std::uint16_t rate = n == 14 ? 18222 : 22222;
    PlaySample(static_cast<std::uint16_t>(EffectSample[n]), rate, 0);
}

namespace {

// Camp A flies with the local player, camp B against; Absent belongs to neither.
int Camp(std::uint8_t controller) {
    if (controller == LocalPlayer || controller == AlliedPilot) return 1;
    if (controller == HostilePilot || controller == AlliedHuman || controller == EnemyHuman) return 2;
    return 0;
}

} // namespace

bool Opposes(int a, int b) {
    const BattleObject& oa = ObjectTable[a];
    const BattleObject& ob = ObjectTable[b];
    switch (BattleState.GameKind) {
    case NetworkGame:
        // Keeps both table indexes within 1..9, so an empty slot opposes nobody. Classes 1 and 5
        // are both on side 1 and do not oppose each other.
        if (oa.Class < 1 || oa.Class > 9 || ob.Class < 1 || ob.Class > 9) return false;
        return ShipClassTable[oa.Class].Side != ShipClassTable[ob.Class].Side;
    case SerialCable:
    case ModemLine:
        // Controller kinds differ from station to station here. Each player's own station
        // sees itself alone in its camp and everything else in the other, so use that view
        // on every station: the two simulations then retarget alike.
        return a != b;
    // Camp 0 opposes nothing, not even another camp 0; a HostilePilot (2) and the LocalPlayer (1)
    // oppose each other.
    default: {
        int ca = Camp(oa.Controller), cb = Camp(ob.Controller);
        return ca != 0 && cb != 0 && ca != cb;
    }
    }
}
