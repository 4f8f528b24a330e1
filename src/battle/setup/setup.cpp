/*
 * Prepares the shared object table and battle state for one battle, and draws the screens shown
 * meanwhile. SetUpBattle resets the controllers, lets the layout for the kind of game place ships
 * and homeworlds, then runs the resets common to all kinds. The order matters: the layouts read
 * ship classes already in the table, CommonEnd looks at the classes they leave, and
 * ClearBattleHistory measures distances from the final positions. A false result means that set-up
 * stopped part way and the battle must not be run.
 */
#include "battle/setup/setup.h"

#include "battle/io/input.h"
#include "battle/net/netbattle.h"
#include "battle/setup/password.h"
#include "battle/state/state.h"
#include "battle/view/display.h"
#include "battle/view/shipimages.h"
#include "battle/view/sprites.h"
#include "graphics/bitmaps.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "machine/runtime/arith.h"
#include "machine/runtime/random.h"
#include "services/keyboard.h"
#include "services/settings.h"

// Set-up is the one reader of both: the network menu and the link handshake only set them.
std::uint8_t ComputerShips = 0;
// Decides which of the two keyboard players starts on which side; true puts slot 1 at x 60.
bool LinkMaster = true;

std::string LevelFileName = "level.dat";
// Emptied at the start of each set-up, so a text in it belongs to the latest attempt.
std::string LevelError;

namespace {

std::string ShipNameOf(int c) {
    return Settings.ShipName[c];
}

// Places a ship 100 units out from homeworld h at the slot's own angle.
void PlaceAtHomeworld(int k, int h) {
    BattleObject& o = ObjectTable[k];
    // Steps of 22.5 degrees spread sixteen slots round the full circle: slot 3 gets 45, slot 5
    // gets 90. The same angle serves as the heading and as the direction from the homeworld.
    o.Heading = static_cast<std::int16_t>(Round((k - 1) * 22.5));
    o.X = HomeworldTable[h].X + (CosTable(o.Heading) * 100) / 500.0;
    o.Y = HomeworldTable[h].Y + (SinTable(o.Heading) * 100) / 500.0;
    o.Target = static_cast<std::uint8_t>(HomeworldBase + h);
}

// Gives 0 when the local slot has no valid class. The range is tested here because
// PlacePlayersAtHomeworlds may ask before its loop has reached and cleaned the local slot.
int LocalSide() {
    const int c = ObjectTable[BattleState.LocalSlot].Class;
    return c >= 1 && c <= 9 ? ShipClassTable[c].Side : 0;
}

// Judged from the local player's side, so the same ship can get different controllers on two
// stations of one game.
std::uint8_t SideController(int c, std::uint8_t same, std::uint8_t other) {
    return ShipClassTable[c].Side == LocalSide() ? same : other;
}

// Every player's ship 100 units out from its homeworld, its homeworld on the map.
void PlacePlayersAtHomeworlds() {
    for (int k = 1; k <= ShipSlots; ++k) {
        BattleObject& o = ObjectTable[k];
        // A class outside 1..9 would index past the class tables, so such a slot is emptied
        // instead.
        if (o.Class < 1 || o.Class > 9) {
            o.Class = 0;
            continue;
        }
        const int h = ShipClassTable[o.Class].Homeworld;
        // Class 0 means that an object is absent, so this is what puts the homeworld on the map.
        // Players of the same class share it.
        ObjectTable[HomeworldBase + h].Class = HomeworldTable[h].NativeClass;
        PlaceAtHomeworld(k, h);
        // The local player's own ship comes out as an allied human here; the layouts put
        // LocalPlayer in its place afterwards.
        o.Controller = SideController(o.Class, AlliedHuman, EnemyHuman);
        InBattle[o.Class] = true;
    }
}

void ShowLevelError(const std::string& text) {
    LoadPaletteFile("pal1.pal");
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    DrawTextCentred(160, 100, VisiblePage, 15, text);
    DrawTextCentred(160, 120, VisiblePage, 15, "Press any key to return to the level menu");
    // Drops keys typed earlier, which would end the message before it was read. The flush after
    // the wait keeps the closing key from being taken for something else.
    FlushKeyboard();
    // Gives up after 600 retraces, so the message goes away even if no key is pressed.
    for (int wait = 0; wait < 600 && !KeyPressed(); ++wait) WaitRetrace();
    FlushKeyboard();
}

void ScatterStarsOverScreen() {
    for (int k = 1; k <= StarCount; ++k) {
        BattleState.Star[k].X = machine::Random(32000);
        BattleState.Star[k].Y = machine::Random(24000);
    }
}

void ClearTwoPages() {
    FillRect(0, 0, 320, 240, FreeVideoOffset, 0);
    FillRect(0, 0, 320, 240, HiddenPage, 0);
}

} // namespace

// Leaves the classes of the ship slots alone, since the layouts for two or more players still have
// to read them. Homeworlds begin as enemy; the layouts and CommonEnd change the exceptions.
void CommonStart() {
    for (int s = 1; s <= ShipSlots; ++s) {
        ObjectTable[s].Controller = Absent;
        ObjectTable[s].PilotMode = 0;
    }
    for (int h = 1; h <= 9; ++h) ObjectTable[HomeworldBase + h].Controller = EnemyHuman;
}

// Expects a record that ReadLevel has accepted: the classes and the number of ships are used as
// indexes without another test.
bool LayOutOnePlayerLevel(const LevelRecord& r) {
    for (int o = 17; o <= Objects; ++o) ObjectTable[o].Class = 0;
    for (int o = 1; o <= Objects; ++o) {
        ObjectTable[o].Class = 0;
        ObjectTable[o].Target = 0;
    }
    for (int c = 1; c <= 9; ++c) InBattle[c] = false;

    BattleObject& me = ObjectTable[1];
    me.Class = r.ShipClass[1];
    InBattle[me.Class] = true;
    me.X = r.StartX[1];
    me.Y = r.StartY[1];
    me.Heading = r.StartHeading[1];
    me.Controller = LocalPlayer;

    // Counts all computer ships at first; the allied ones are taken off near the end. Five ships,
    // two of them allied, leave 3.
    BattleState.EnemiesLeft = r.ComputerShips;
    for (int s = 2; s <= r.ComputerShips + 1; ++s) {
        BattleObject& o = ObjectTable[s];
        o.Target = 1;
        o.Class = r.ShipClass[s];
        o.Name = ShipNameOf(o.Class) + " " + std::to_string(s);
        InBattle[o.Class] = true;
        // The level's 0 or 1 becomes a controller by adding one, so this depends on the numeric
        // values of the controller constants.
        o.Controller = static_cast<std::uint8_t>(r.Hostile[s] + 1);
        o.X = r.StartX[s];
        o.Y = r.StartY[s];
        o.Heading = r.StartHeading[s];
        o.PilotMode = r.PilotMode;
        o.PilotTimer = 50;
    }
    BattleState.EnemyHomeworld = r.EnemyHomeworld;
    // Homeworld 0 means the level has none; it is not a class for slot 16.
    if (r.EnemyHomeworld >= 1 && r.EnemyHomeworld <= 9) {
        BattleObject& hw = ObjectTable[HomeworldBase + r.EnemyHomeworld];
        hw.Class = HomeworldTable[r.EnemyHomeworld].NativeClass;
        hw.Controller = HostilePilot;
    }
    BattleState.MissionKind = r.MissionKind;
    BattleState.MissionFlag = r.MissionFlag;

    // There is no break, so the last match wins: with hostile ships in slots 3 and 5, an allied
    // pilot ends up with target 5. A hostile pilot gets the local player, and an ally without any
    // hostile ship keeps the 1 set above.
    for (int i = 2; i <= ShipSlots; ++i)
        for (int j = 1; j <= ShipSlots; ++j) {
            const BattleObject& J = ObjectTable[j];
            if (J.Class == 0) continue;
            const std::uint8_t ic = ObjectTable[i].Controller;
            if ((J.Controller == HostilePilot && ic == AlliedPilot) ||
                (J.Controller == LocalPlayer && ic == HostilePilot))
                ObjectTable[i].Target = static_cast<std::uint8_t>(j);
        }
    for (int s = 1; s <= ShipSlots; ++s)
        if (ObjectTable[s].Controller == AlliedPilot) --BattleState.EnemiesLeft;

    // The last match wins here too, so the player starts with the highest-numbered hostile ship as
    // target, or with 0 when there is none.
    for (int s = 2; s <= ShipSlots; ++s)
        if (ObjectTable[s].Controller == HostilePilot && ObjectTable[s].Class != 0)
            me.Target = static_cast<std::uint8_t>(s);
    me.Name = "Player 1";
    return true;
}

// Uses the classes already in slots 1 and 2 and mirrors the start positions and headings when
// linkMaster is false.
void LayOutTwoPlayerKeyboard(bool linkMaster) {
    for (int c = 1; c <= 9; ++c) InBattle[c] = false;
    for (int s = 3; s <= ShipSlots; ++s) ObjectTable[s].Class = 0;
    BattleObject& a = ObjectTable[1];
    BattleObject& b = ObjectTable[2];
    a.X = linkMaster ? 60 : 260;
    b.X = linkMaster ? 260 : 60;
    a.Y = b.Y = 100;
    a.Heading = linkMaster ? 90 : 270;
    b.Heading = linkMaster ? 270 : 90;
    a.Target = 2;
    b.Target = 1;
    // Covers slot 2 as well, so the second player's controller has to be set after this loop.
    for (int s = 1; s <= 9; ++s) ObjectTable[s].Controller = LocalPlayer;
    b.Controller = EnemyHuman;
    if (a.Class >= 1 && a.Class <= 9) InBattle[a.Class] = true;
    if (b.Class >= 1 && b.Class <= 9) InBattle[b.Class] = true;
    BattleState.EnemiesLeft = 1;
}

void LayOutSerialGame() {
    // Only the two players fly: a ship left in slots 3..16 by an earlier game exists on one
    // machine only and would part the two simulations.
    for (int s = 3; s <= ShipSlots; ++s) ObjectTable[s].Class = 0;
    // Homeworlds are cleared before the players are placed, because placing them is what brings
    // their homeworlds back.
    for (int o = 17; o <= Objects; ++o) ObjectTable[o].Class = 0;
    for (int c = 1; c <= 9; ++c) InBattle[c] = false;
    PlacePlayersAtHomeworlds();
    // Must follow the placing, which gave this slot the controller of an allied human.
    ObjectTable[BattleState.LocalSlot].Controller = LocalPlayer;
    BattleState.FrameCounter = 0;
    BattleState.EnemiesLeft = 1;
}

// Fails only when the link is lost or an unusable homeworld comes round the ring; the table is
// then partly filled.
bool LayOutNetworkGame() {
    for (int o = 17; o <= Objects; ++o) ObjectTable[o].Class = 0;
    for (int c = 1; c <= 9; ++c) InBattle[c] = false;
    PlacePlayersAtHomeworlds();
    ObjectTable[BattleState.LocalSlot].Controller = LocalPlayer;
    BattleState.FrameCounter = 0;
    for (int s = 1; s <= ShipSlots; ++s) ObjectTable[s].Kills = 0;

    int forceHome = 0;
    // With 2, the computer ships share one homeworld that no player holds; with 1, they are spread
    // over the players' homeworlds. When all eight are taken, 2 falls back to 1.
    if (ComputerShips == 2) {
        bool allTaken = true;
        for (int h = 1; h <= 8; ++h)
            if (ObjectTable[HomeworldBase + h].Class == 0) allTaken = false;
        if (allTaken) {
            ComputerShips = 1;
        } else if (BattleLink.SharedDraw >= 0) {
            // The hub's draw, the same on every station: the (draw mod free)-th free homeworld.
            int free = 0;
            // At least one homeworld is free on this path, so the remainder below never divides by
            // zero.
            for (int h = 1; h <= 8; ++h)
                if (ObjectTable[HomeworldBase + h].Class == 0) ++free;
            int pick = BattleLink.SharedDraw % free;
            int h = 1;
            // The counter drops only at free homeworlds. With 1 and 3 taken, six are free; a draw
            // of 8 leaves 2, so 2 and 4 are passed and 5 is picked.
            for (;; ++h)
                if (ObjectTable[HomeworldBase + h].Class == 0 && pick-- == 0) break;
            forceHome = h;
            ObjectTable[HomeworldBase + h].Class = HomeworldTable[h].NativeClass;
            ObjectTable[HomeworldBase + h].Controller = HostilePilot;
        } else {
            machine::Randomize();
            // Draws again until a free homeworld comes up, which ends because allTaken was false.
            int h = 0;
            do h = machine::Random(8) + 1;
            while (ObjectTable[HomeworldBase + h].Class != 0);
            // Player 1's draw decides for every station. A draw that names no free homeworld
            // cannot be player 1's: the battle would differ from station to station.
            if (BattleLink.Ring != nullptr) {
                std::uint8_t first = 0, second = 0;
                BattleLink.Ring(SlotsInRing(), 1, 9, static_cast<std::uint8_t>(h), first, second);
                if (BattleLink.Lost) return false;
                // The range is tested before the number is used as an index.
                if (second < 1 || second > 8 || ObjectTable[HomeworldBase + second].Class != 0) {
                    BattleLink.Refused = true;
                    return false;
                }
                h = second;
            }
            forceHome = h;
            ObjectTable[HomeworldBase + h].Class = HomeworldTable[h].NativeClass;
            ObjectTable[HomeworldBase + h].Controller = HostilePilot;
        }
    }
    // Looks at ComputerShips afresh, because the branch above may have changed it from 2 to 1.
    if (ComputerShips == 1 || ComputerShips == 2) {
        for (int k = 1; k <= ShipSlots; ++k) {
            BattleObject& o = ObjectTable[k];
            // Slots with a player keep their ship; the empty ones are filled with computer ships.
            if (o.Class != 0) continue;
            int h = forceHome;
            if (ComputerShips == 1) {
                // The players' homeworlds in turn; there is always at least one.
                for (int tries = 0; tries < 8; ++tries) {
                    // The frame counter serves as a cursor that starts at 0 and keeps its place
                    // from slot to slot, so each station gets the same sequence. With players at
                    // homeworlds 2 and 5, the computer ships go to 2, 5, 2 and so on. CommonEnd
                    // sets it back to 0.
                    BattleState.FrameCounter = static_cast<std::uint16_t>(BattleState.FrameCounter + 1);
                    h = BattleState.FrameCounter % 8 + 1;
                    if (ObjectTable[HomeworldBase + h].Class != 0) break;
                    h = 0;
                }
                // Zero means that eight tries in a row found no homeworld in use, so the remaining
                // slots stay empty.
                if (h == 0) break;
            }
            o.Class = HomeworldTable[h].NativeClass;
            InBattle[o.Class] = true;
            PlaceAtHomeworld(k, h);
            o.PilotMode = 6;
            o.PilotTimer = 50;
            o.Name = ShipNameOf(o.Class) + " " + std::to_string(k);
            o.Controller = SideController(o.Class, AlliedPilot, HostilePilot);
        }
    }
    return true;
}

// Needs the finished layout, since it counts by controller as seen from this station. A battle
// without enemies still gets 1, so the count never starts at zero.
void CountNetworkEnemies() {
    int n = 0;
    for (int s = 1; s <= ShipSlots; ++s) {
        const BattleObject& o = ObjectTable[s];
        if (o.Class != 0 && (o.Controller == HostilePilot || o.Controller == EnemyHuman)) ++n;
    }
    BattleState.EnemiesLeft = static_cast<std::int16_t>(n == 0 ? 1 : n);
}

void CommonEnd() {
    // Read after the layouts, because the class decides which homeworld becomes friendly. A class
    // outside 1..9 changes none.
    const int localClass = ObjectTable[BattleState.LocalSlot].Class;
    if (localClass >= 1 && localClass <= 9)
        ObjectTable[HomeworldBase + ShipClassTable[localClass].Homeworld].Controller = AlliedHuman;
    // Set for each battle, because layouts that clear the objects from 17 up remove this one too.
    ObjectTable[25].Class = 5;
    for (int s = 1; s <= ShipSlots; ++s) {
        BattleObject& o = ObjectTable[s];
        // Position, heading and target are left out of this reset: the layouts have just set them.
        o.TurnRate = 0;
        o.Speed = 0;
        o.Hull = o.Engine = o.Weapons = o.Energy = 100;
        o.DeathTimer = 0;
        for (auto& p : o.Projectiles) p.Life = 0;
        o.SpecialRest = 0;
    }
    for (auto& p : BattleState.Particles) p.Active = false;
    BattleState.ParticleCursor = 0;
    // Also wipes what LayOutNetworkGame left in the counter while handing out homeworlds.
    BattleState.FrameCounter = 0;
    BattleState.Zoom = 1;
    BattleState.MessageTimer = 0;
    for (int s = 1; s <= ShipSlots; ++s) {
        BattleState.ChatLine[s].clear();
        BattleState.ChatOpen[s] = false;
    }
    for (int h = 1; h <= 9; ++h) {
        ObjectTable[HomeworldBase + h].Hull = 100;
        ObjectTable[HomeworldBase + h].Name = HomeworldName(h);
    }
    CentreCamera();
    ScatterStars();
}

// Clears what an earlier battle may have left behind, then works out each ship's nearest
// homeworld. Classes and positions must be final by now.
void ClearBattleHistory() {
    for (auto& row : SquaredDistance)
        for (double& d : row) d = 0;
    for (int s = 1; s <= ShipSlots; ++s) {
        BattleObject& o = ObjectTable[s];
        o.FireDelay = 0;
        o.Cloaked = false;
        o.SpecialOn = false;
        o.WantsSpecial = false;
        o.Controls = ControlSet{};
    }
    for (int h = 1; h <= 9; ++h) ObjectTable[HomeworldBase + h].DeathTimer = 0;
    // Placed relative to object 24, and before the loop below, which takes object 25 as homeworld
    // 9 when it measures distances.
    BattleObject& asteroid = ObjectTable[25];
    asteroid.X = Trunc(CosTable(0) + ObjectTable[24].X);
    asteroid.Y = Trunc(SinTable(0) + ObjectTable[24].Y);
    for (int s = 1; s <= ShipSlots; ++s) {
        BattleObject& o = ObjectTable[s];
        // Empty slots keep the zero distances from above and their earlier NearestHome.
        if (o.Class == 0) continue;
        o.NearestHome = 9;
        double best = 0;
        bool any = false;
        for (int h = 1; h <= 9; ++h) {
            const BattleObject& hw = ObjectTable[HomeworldBase + h];
            if (hw.Class == 0) continue;
            // The square is enough for finding the nearest and saves a root: 3 across and 4 down
            // gives 25.
            const double d = (hw.X - o.X) * (hw.X - o.X) + (hw.Y - o.Y) * (hw.Y - o.Y);
            SquaredDistance[s][HomeworldBase + h] = d;
            // The first homeworld present is taken whatever its distance. Later ones must be
            // strictly nearer, so on a tie the lower number stays.
            if (!any || d < best) {
                best = d;
                any = true;
                o.NearestHome = static_cast<std::uint8_t>(h);
            }
        }
    }
}

std::string ScoreLine() {
    return "Current Score : " + std::to_string(ObjectTable[1].Kills) + " to " +
           std::to_string(ObjectTable[2].Kills);
}

void DrawBriefing(const LevelRecord& r) {
    ClearTwoPages();
    static constexpr std::int16_t Rows[5] = {63, 81, 90, 99, 108};
    static constexpr std::uint8_t Colours[5] = {53, 51, 50, 49, 48};
    for (int line = 1; line <= 5; ++line)
        DrawTextCentred(160, Rows[line - 1], FreeVideoOffset, Colours[line - 1],
                        SubstituteShipNames(r.Briefing[line]));
    // Level 1 shows no password, and neither does a level beyond the list. Descrambling changes
    // the random seed, so the stars scattered after the briefing depend on it.
    const int level = BattleState.Level;
    if (level > 1 && level <= static_cast<int>(LevelPasswords.size()))
        DrawTextCentred(160, 126, FreeVideoOffset, 46,
                        "PASSWORD FOR THIS LEVEL - " + DescramblePassword(LevelPasswords[level]));
}

void DrawVersusScreen(bool withScore) {
    ClearTwoPages();
    static constexpr int Centres[2] = {80, 240};
    // Each ship has one half of the 320-pixel screen, centred on 80 or 240. A slot without a valid
    // class leaves its half empty.
    for (int i = 0; i < 2; ++i) {
        const int c = ObjectTable[i + 1].Class;
        if (c < 1 || c > 9) continue;
        const std::string title = Settings.ShipName[c] + " " + ShipClassTable[c].TypeWord;
        DrawText(static_cast<std::int16_t>(Centres[i] - TextWidth(title) / 2), 80, FreeVideoOffset, 60,
                 title);
        const std::string comment = "\"" + Settings.ShipComment[c] + "\"";
        DrawText(static_cast<std::int16_t>(Centres[i] - TextWidth(comment) / 2), 150, FreeVideoOffset, 55,
                 comment);
        // Image 80 is used for both ships in turn, so each is drawn before the next pass assigns
        // it again.
        AssignShipImage(c, 80);
        DrawScaledMasked(static_cast<std::int16_t>(Centres[i] - 28), 90, 56, 56, FreeVideoOffset,
                         SpriteImage[80]);
    }
    DrawTextCentred(160, 110, FreeVideoOffset, 15, "VERSUS");
    if (withScore) DrawTextCentred(160, 170, FreeVideoOffset, 15, ScoreLine());
}

bool SetUpBattle() {
    LevelError.clear();
    LevelRecord record;
    if (BattleState.GameKind == OnePlayer) {
        // Read before anything is laid out, so a refused level leaves the object table as it was.
        LevelError = ReadLevel(LevelFileName, BattleState.Level, record);
        if (!LevelError.empty()) {
            ShowLevelError(LevelError);
            return false;
        }
    }
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    CommonStart();
    switch (BattleState.GameKind) {
    case OnePlayer:
        LayOutOnePlayerLevel(record);
        DrawBriefing(record);
        break;
    case TwoPlayersOneKeyboard:
        LayOutTwoPlayerKeyboard(LinkMaster);
        DrawVersusScreen(false);
        break;
    case SerialCable:
    case ModemLine:
        LayOutSerialGame();
        DrawVersusScreen(true);
        break;
    case NetworkGame:
        // Leaves before the common steps, so counters and distances are not prepared after a
        // failed link.
        if (!LayOutNetworkGame()) return false;
        FillRect(0, 0, 320, 240, FreeVideoOffset, 0);
        break;
    default: break;
    }
    LoadPaletteFile("pal1.pal");
    ScatterStarsOverScreen();
    LoadingScreen();
    FlushKeyboard();
    if (BattleState.GameKind == NetworkGame) CountNetworkEnemies();
    CommonEnd();
    // Has to come after CommonEnd, which gives object 25 the class that the distance loop looks
    // for.
    ClearBattleHistory();
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    DrawTextCentred(160, 140, VisiblePage, 15, "Waiting for other players");
    CopyPage(VisiblePage, HiddenPage);
    SetClipRect(0, 0, 79, 199);
    return true;
}
