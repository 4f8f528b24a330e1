/*
 * Runs the network menu and carries a pick through to a finished battle. The loop reads a button,
 * acts on it and shows the frame; ENGAGE joins over the local network here or hands over to the
 * hub game. Both routes put the roster in the battle's slots, plug a link in, fight through the
 * same function and unplug the link after it returns. Slot 1's class is both the menu's chosen
 * ship and a slot the roster overwrites, so it is saved before the join and put back afterwards.
 */
#include "frontend/netgame/networkgame.h"

#include <cstdio>

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/net/netbattle.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/camera.h"
#include "frontend/games/battlewait.h"
#include "frontend/games/linkscreen.h"
#include "frontend/menus/editors.h"
#include "frontend/menus/keyscreens.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/menus/shipselect.h"
#include "frontend/netgame/hubgame.h"
#include "frontend/netgame/outofstep.h"
#include "frontend/netgame/ringbattle.h"
#include "frontend/program/startup.h"
#include "frontend/screens/announce.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/numbers.h"
#include "frontend/screens/screens.h"
#include "frontend/screens/textio.h"
#include "graphics/mouse.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/linkevents.h"
#include "link/net/netdriver.h"
#include "link/net/netjoin.h"
#include "link/net/netwait.h"
#include "link/ring/netring.h"
#include "machine/options.h"
#include "machine/pc/console.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

// Buttons 6 to 8 act as one choice: all are cleared, then the one for ComputerShips is set, so 1
// marks button 7 (GOOD AI). A value above 2 marks none. This sets states without drawing, so
// DrawButtons has to follow.
void MarkComputerShips() {
    for (int b = 6; b <= 8; ++b) ButtonList.Button[b].State = 0;
    if (ComputerShips <= 2) ButtonList.Button[6 + ComputerShips].State = 1;
}

void PlayNetworkGame() {
    if (machine::Options.Net != "off") {
        PlayHubGame();
        DrawNetworkMenu();
        return;
    }
    PlayEffect(8);
    LinkMaster = true;
    // Kept here because TakeNetRoster gives slot 1 the class of whichever station the roster has
    // there.
    const std::uint8_t ownClass = ObjectTable[1].Class;
    NetRoster roster;
    SetTextMode();
    const LinkOutcome joined =
        NetworkJoin(ownClass, Settings.PlayerName, ComputerShips, roster, ShowOnTextScreen);
    NetworkSocketOpen = NetworkReady;
    ReturnToGraphics(199);
    LoadPaletteFile("pal1.pal");
    if (joined == LinkOutcome::Done) {
        TakeNetRoster(roster);
        PlugRingIntoBattle(roster.Count);
        FightNetworkBattle(ownClass);
        UnplugRing();
    }
    ObjectTable[1].Class = ownClass;
    DrawNetworkMenu();
}

void ChangeSocket() {
    SetTextMode();
    machine::ConsoleWrite("Enter new socket number:");
    GameSocket = SocketFromLine(machine::ConsoleReadLine());
    ReturnToGraphics(239);
    DrawNetworkMenu();
}

} // namespace

// The set-up runs first, and a failed one skips `begins`. If either says no, neither the battle
// nor `ends` runs and the player gets an error line. The link must stay plugged in until this
// returns, since both outcomes still read BattleLink.
void FightNetworkBattle(std::uint8_t ownClass, bool (*begins)(), void (*ends)()) {
    if (SetUpBattle() && (begins == nullptr || begins())) {
        LoadPaletteFile("pal1.pal");
        CameraStep();
        {
            // The braces end the life of `waits` as soon as the battle is over, before `ends`
            // runs.
            const BattleWaitScreen waits;
            RunBattle();
        }
        if (ends != nullptr) ends();
        const std::string apart = OutOfStepBattleEnds();
        ObjectTable[1].Class = ownClass;
        BattleState.LastKey = 32;
        // The order matters: a battle out of step or cut off has no result to trust, so those
        // texts come before victory or defeat.
        AnnounceNetworkBattle(!apart.empty()    ? apart
                              : BattleLink.Lost ? LinkLostText
                                                : NetworkBattleAnnouncement());
    } else {
        ObjectTable[1].Class = ownClass;
        BattleState.LastKey = 32;
        AnnounceNetworkBattle(BattleLink.Lost ? LinkLostText : "Can't find network or network error");
    }
}

// Each station's last word on a battle, also written for whoever follows the run from outside
// (the tests compare stations).
void AnnounceNetworkBattle(const std::string& text) {
    if (!machine::Options.Trace.empty()) {
        std::fprintf(stderr, "drellvane: network battle: %s\n", text.c_str());
        if (const std::uint64_t lost = NetPacketsDropped(); lost != 0)
            std::fprintf(stderr, "drellvane: network: %llu packets dropped, the receive queue full\n",
                         static_cast<unsigned long long>(lost));
    }
    Announce(text);
    FadeOut(10);
}

// With a Count of 3, slots 1 to 3 take the roster's class and name, and the later ones get class
// 0, a blank name and Absent. Remote stations are marked LocalPlayer too; LocalSlot is what tells
// this station which ship is its own.
void TakeNetRoster(const NetRoster& r) {
    BattleState.LocalSlot = static_cast<std::uint8_t>(r.LocalSlot);
    for (int s = 1; s <= ShipSlots; ++s) {
        BattleObject& o = ObjectTable[s];
        o.Class = s <= r.Count ? r.Class[s] : 0;
        o.Name = s <= r.Count ? r.Name[s] : std::string(20, ' ');
        o.Controller = s <= r.Count ? LocalPlayer : Absent;
    }
    ComputerShips = r.ComputerShips;
}

std::uint16_t SocketFromLine(const std::string& line) {
    const int v = TextToInt(line);
    // The cast wraps and does not clamp: 70000 becomes 4464.
    return static_cast<std::uint16_t>(v);
}

std::string NetworkBattleAnnouncement() {
    return BattleState.EnemiesLeft == 0 ? "You were victorious" : "You were defeated!!!";
}

void DrawNetworkMenu() {
    const std::uint16_t bg = BackgroundPage();
    ClearButtons();
    DrawMenuBanner("title2.dat");
    DrawTextCentred(160, 70, bg, 1, "MULTI PLAYER GAME");
    DrawTextCentred(160, 90, bg, 1, "OPTIONS");
    AddButton("SET KEYS", 60, 100, 200, 8, 1);
    AddButton("CHANGE SHIP", 60, 110, 100, 8, 1);
    DrawText(180, 111, bg, 1, "CURRENT SHIP");
    DrawText(180, 121, bg, 2, ShipLine(ObjectTable[1].Class));
    AddButton("CHANGE NAME", 60, 130, 100, 8, 1);
    DrawText(180, 131, bg, 1, "CURRENT NAME");
    DrawText(180, 141, bg, 2, Settings.PlayerName);
    DrawText(180, 151, bg, 1, "CURRENT SOCKET");
    DrawText(180, 161, bg, 2, IntToText(GameSocket));
    // Picks follow the order of the AddButton calls, not the place on the screen: ENGAGE is the
    // fourth added and CHANGE SOCKET the fifth, as NetworkMenuAct expects.
    AddButton("ENGAGE", 60, 200, 200, 8, 1);
    AddButton("CHANGE SOCKET", 60, 150, 100, 8, 1);
    AddButton("NO AI", 60, 170, 60, 8, 0);
    AddButton("GOOD AI", 130, 170, 60, 8, 0);
    AddButton("EVIL AI", 200, 170, 60, 8, 0);
    MarkComputerShips();
    DrawButtons(8);
    SetMouseWindow(0, 0, 311, 239);
    SetClipRect(0, 0, 80, 239);
    CopyPage(bg, HiddenPage);
    FlipPage(0, 0);
    FadeIn(10);
}

void EnterNetworkName() {
    EditPlayerName(Settings.PlayerName);
    DrawNetworkMenu();
}

void NetworkMenuAct(std::int16_t pick) {
    switch (pick) {
    case 1: DefineKeysPlayer1(); break;
    case 2:
        SelectShip(1);
        DrawNetworkMenu();
        break;
    case 3: EnterNetworkName(); break;
    case 4: PlayNetworkGame(); break;
    case 5: ChangeSocket(); break;
    case 6:
    case 7:
    case 8:
        ComputerShips = static_cast<std::uint8_t>(pick - 6);
        MarkComputerShips();
        DrawButtons(8);
        break;
    default: break;
    }
}

void RunNetworkGame() {
    ObjectTable[1].Class = 1;
    GameSocket = DefaultGameSocket;
    FadeOut(10);
    DrawNetworkMenu();
    FlushKeyboard();
    do {
        const std::int16_t pick = MenuFrameRead();
        if (pick > 0) {
            MenuClick();
            NetworkMenuAct(pick);
        }
        MenuFrameShow();
    } while (MenuGoesOn());
    BattleState.LastKey = 32;
    FadeOut(10);
    DrawMainMenu();
}
