// The campaign's three levels and the default settings.
#include <algorithm>
#include <cstring>

#include "art.h"

const char* const PasswordTexts[3] = {"FIRST LIGHT", "IRON TIDE", "DARK HARBOR"};

namespace {

struct Ship {
    int Slot, Class, Hostile, X, Y, Heading;
};

struct Level {
    const char* Briefing[5];
    int PilotMode;
    std::vector<Ship> Ships; // slot 1 first, then the computer ships in slot order
    int EnemyHomeworld, MissionKind, MissionFlag;
};

void Put32(std::vector<std::uint8_t>& r, int at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

std::vector<std::uint8_t> Record(const Level& l) {
    std::vector<std::uint8_t> r(701, 0);
    for (int i = 0; i < 5; ++i) {
        const std::size_t n = std::min<std::size_t>(std::strlen(l.Briefing[i]), 100);
        r[101 * i] = std::uint8_t(n);
        std::memcpy(&r[101 * i + 1], l.Briefing[i], n);
    }
    r[505] = std::uint8_t(l.Ships.size() - 1);
    r[506] = std::uint8_t(l.PilotMode);
    for (const Ship& s : l.Ships) {
        r[506 + s.Slot] = std::uint8_t(s.Class);
        if (s.Slot >= 2) r[521 + s.Slot] = std::uint8_t(s.Hostile);
        Put32(r, 534 + 4 * s.Slot, s.X);
        Put32(r, 598 + 4 * s.Slot, s.Y);
        r[664 + 2 * s.Slot] = std::uint8_t(s.Heading & 0xFF);
        r[665 + 2 * s.Slot] = std::uint8_t((s.Heading >> 8) & 0xFF);
    }
    r[698] = std::uint8_t(l.EnemyHomeworld);
    r[699] = std::uint8_t(l.MissionKind);
    r[700] = std::uint8_t(l.MissionFlag);
    return r;
}

const Level Levels[3] = {
    // Dormant warbirds near Earth: they only fire straight ahead until one is hit.
    {{"MISSION ONE - SILENT WATCH", "Three %2 warbirds lie adrift in the fields",
      "east of Earth, their engines cold.", "Wake them if you must, but destroy all three.",
      "The %1 is yours, Captain. Good hunting."},
     1,
     {{1, 1, 0, 7000, 3000, 0},
      {2, 2, 1, 7900, 2800, 270},
      {3, 2, 1, 8050, 3150, 270},
      {4, 2, 1, 7850, 3450, 270}},
     0,
     0,
     0},
    // A battle group on attack runs, two allied fighters with the player.
    {{"MISSION TWO - IRON TIDE", "A %7 battle group is driving on Earth.",
      "Two %5 fighters fly with you. Break their", "attack runs before they reach the planet.",
      "Every %7 and %8 ship must fall."},
     3,
     {{1, 1, 0, 7000, 2750, 180},
      {2, 5, 0, 7100, 2900, 180},
      {3, 5, 0, 6900, 2900, 180},
      {4, 7, 1, 5600, 2600, 0},
      {5, 7, 1, 5600, 3200, 0},
      {6, 8, 1, 5300, 2750, 0},
      {7, 8, 1, 5300, 3050, 0}},
     0,
     0,
     0},
    // The enemy homeworld and its defenders; the level ends with the world.
    {{"MISSION THREE - DARK HARBOR", "The raids were launched from the %8",
      "homeworld, and its defenders are waiting.", "Cut through them and destroy the world itself.",
      "End this war there, Captain."},
     4,
     {{1, 1, 0, 5600, 3200, 180},
      {2, 6, 0, 5700, 3000, 180},
      {3, 5, 0, 5700, 3400, 180},
      {4, 8, 1, 3900, 2700, 0},
      {5, 8, 1, 3900, 3300, 0},
      {6, 8, 1, 4100, 3000, 0},
      {7, 2, 1, 3700, 2500, 45},
      {8, 2, 1, 3700, 3500, 315},
      {9, 8, 1, 3300, 3000, 0}},
     6,
     1,
     0},
};

} // namespace

std::vector<std::uint8_t> LevelFileBytes() {
    std::vector<std::uint8_t> out;
    for (const Level& l : Levels) {
        const std::vector<std::uint8_t> r = Record(l);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

std::string DefaultSettingsText() {
    const char* lines[37] = {
        "Captain Quenmarl", "9600", "2", "UNKNOWN", "FALSE", "200", "1",
        // Player 1: cursor keys, Ctrl fires, right Shift for the special.
        "75", "77", "72", "29", "80", "54",
        // Player 2: A, D, W, left Shift fires; then the special (Q) before the reverse (S).
        "30", "32", "17", "42", "16", "31",
        // Ship names, by class.
        "Resolute", "Shrike", "Nameless", "Grasp", "Kestrel", "Valour", "Sabre", "Warhawk", "Prism",
        // Comments.
        "Flagship of the home fleet", "Strikes unseen from the dark", "Nobody knows who builds them",
        "Takes what it cannot buy", "Small, fast and fearless", "Built for one thing: war",
        "The long spear of the frontier", "Honour in every broadside", "Turns your own fire against you"};
    std::string text;
    for (const char* l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}
