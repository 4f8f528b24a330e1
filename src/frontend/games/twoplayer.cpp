/*
 * Runs the two-player menu and the battles started from it, in the kind of game that
 * `BattleState.GameKind` already holds on entry. The menu loop damps the picks and hands the
 * button number to `TwoPlayerAct`, which relies on the order in which `DrawTwoPlayerMenu` adds the
 * buttons. ENGAGE sets up the serial line if there is one, settles the slots, runs the battle and
 * announces its end, all within one pass of that loop. Slots 1 and 2 of `ObjectTable` serve both
 * menu and battle, so the menu's classes and name are put back afterwards.
 */
#include "frontend/games/twoplayer.h"

#include "battle/io/input.h"
#include "battle/loop.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/camera.h"
#include "frontend/games/battlewait.h"
#include "frontend/games/linkscreen.h"
#include "frontend/menus/editors.h"
#include "frontend/menus/keyscreens.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/menus/shipselect.h"
#include "frontend/screens/announce.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/numbers.h"
#include "frontend/screens/screens.h"
#include "frontend/screens/textio.h"
#include "graphics/modes.h"
#include "graphics/mouse.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/serial/modemterminal.h"
#include "link/serial/seriallink.h"
#include "link/serial/serialstart.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

// Shared by the menu loop, which counts it down, and by the menu's drawing, which resets it.
std::int32_t PickDamping = 0;

// `DrawText` takes the left edge, so half the text's width is taken off 160, the middle of the 320
// columns.
void CentredByHand(std::int16_t y, const std::string& text) {
    DrawText(static_cast<std::int16_t>(160 - TextWidth(text) / 2), y, BackgroundPage(), 1, text);
}

// The padding is drawn opaque after the number and covers what a longer rate left behind, as when
// 19200 becomes 9600.
void ShowBaudRate(const char* padding) {
    DrawTextOpaque(165, 172, BackgroundPage(), 2, 0, IntToText(Settings.BaudRate) + padding);
}

// Declared ahead because `TwoPlayerAct` starts the game, while the definition needs the link
// helpers further down.
void PlayTwoPlayerGame();

} // namespace

// The frame that takes a pick already counts down, from 5 to 4. With the button held, frame 1 is
// taken, frames 2 to 5 bring the counter to 0, and frame 6 is taken again. A pick wanted in
// between is dropped, not kept for later.
bool TakeDampedPick(bool wanted, std::int32_t& damping) {
    const bool taken = wanted && damping == 0;
    if (taken) damping = 5;
    if (damping > 0) --damping;
    return taken;
}

// Starting from 19200, four steps lead through 9600, 4800 and 2400 to 1200, where the rate stays;
// raising it goes back through the same rates.
std::int32_t LowerBaudRate(std::int32_t rate) {
    return rate > 1200 ? rate / 2 : rate;
}
std::int32_t RaiseBaudRate(std::int32_t rate) {
    return rate < 19200 ? rate * 2 : rate;
}

// Builds the menu on the background page while the screen is faded out, then copies it to the
// hidden page and fades in. The order of the `AddButton` calls is the numbering `TwoPlayerAct`
// switches on: a button added in the middle would shift the later ones. That is why buttons
// foreign to this kind of game are still added, with state 2, and why player 2's CHANGE NAME comes
// last, as 13.
void DrawTwoPlayerMenu() {
    const std::uint8_t kind = BattleState.GameKind;
    const std::uint16_t bg = BackgroundPage();
    FadeOut(10);
    ClearButtons();
    DrawMenuBanner("title2.dat");
    const bool oneKeyboard = kind == TwoPlayersOneKeyboard;
    CentredByHand(70, oneKeyboard           ? "TWO PLAYER GAME"
                      : kind == SerialCable ? "TWO PLAYER SERIAL LINK GAME"
                                            : "TWO PLAYER MODEM GAME");
    DrawTextCentred(160, 90, bg, 1, "PLAYER 1");
    AddButton("SET KEYS", 60, 100, 100, 8, 1);
    AddButton("CHANGE SHIP", 60, 110, 100, 8, 1);
    DrawText(180, 121, bg, 2, ObjectTable[1].Name);
    DrawText(180, 111, bg, 2, ShipLine(ObjectTable[1].Class));
    const std::int16_t playerTwoState = oneKeyboard ? 1 : 2;
    AddButton("SET KEYS", 60, 150, 100, 8, playerTwoState);
    AddButton("CHANGE SHIP", 60, 160, 100, 8, playerTwoState);
    if (oneKeyboard) {
        CentredByHand(140, "PLAYER 2");
        DrawText(180, 171, bg, 2, ObjectTable[2].Name);
        DrawText(180, 161, bg, 2, ShipLine(ObjectTable[2].Class));
    }
    AddButton("CHANGE NAME", 60, 120, 100, 8, 1);
    // These share the row at 160 with player 2's CHANGE SHIP, so one of the two sets has state 2.
    const std::int16_t comState = oneKeyboard ? 2 : 0;
    AddButton("COM1", 100, 160, 40, 8, comState);
    AddButton("COM2", 140, 160, 40, 8, comState);
    AddButton("COM3", 180, 160, 40, 8, comState);
    AddButton("COM4", 220, 160, 40, 8, comState);
    const std::int16_t baudState = kind == ModemLine ? 1 : 2;
    AddButton("<", 195, 169, 10, 10, baudState);
    AddButton(">", 207, 169, 10, 10, baudState);
    AddButton("ENGAGE", 60, 220, 200, 8, 1);
    // Runs before `DrawButtons`, so the chosen port is lit at the first drawing. COM1 is button 6,
    // hence the offset of 5.
    if (kind == SerialCable || kind == ModemLine) {
        DrawTextCentred(160, 150, bg, 1, "OPTIONS");
        DrawText(56, 162, bg, 1, "COMPORT");
        // A port the menu does not offer lights no button.
        if (Settings.ComPort >= 1 && Settings.ComPort <= 4) ButtonList.Button[5 + Settings.ComPort].State = 1;
    }
    if (kind == ModemLine) {
        DrawText(102, 172, bg, 1, "BAUD RATE : ");
        DrawText(165, 172, bg, 2, IntToText(Settings.BaudRate));
    }
    AddButton("CHANGE NAME", 60, 170, 100, 8, playerTwoState);
    DrawButtons(8);
    // Drops what is left of the damping from the pick that led here, so the redrawn menu can take
    // a pick in its first frame.
    PickDamping = 0;
    CopyPage(bg, HiddenPage);
    SetMouseWindow(0, 0, 311, 239);
    SetClipRect(0, 0, 80, 239);
    FlipPage(0, 0);
    FadeIn(10);
}

void EnterPlayerName(std::string& name) {
    EditPlayerName(name);
    DrawTwoPlayerMenu();
}

// A class of 0 marks a destroyed ship. Both gone is tested first and regardless of the timers;
// otherwise a draw could be counted as a win for slot 2. A single loss counts once that ship's
// death timer has reached 0: with slot 1 at class 0 and timer 12, and slot 2 alive, the text is
// empty and `winner` is 0. The same holds when both ships still live.
std::string BattleResult(int& winner) {
    const BattleObject& one = ObjectTable[1];
    const BattleObject& two = ObjectTable[2];
    winner = 0;
    if (one.Class == 0 && two.Class == 0) return "You both destroyed each other!";
    if (one.Class == 0 && one.DeathTimer == 0) {
        winner = 2;
        return two.Name + " was victorious";
    }
    if (two.Class == 0 && two.DeathTimer == 0) {
        winner = 1;
        return one.Name + " was victorious";
    }
    return {};
}

void TwoPlayerAct(std::int16_t pick) {
    switch (pick) {
    case 1: DefineKeysPlayer1(); break;
    case 3: DefineKeysPlayer2(); break;
    case 2:
        SelectShip(1);
        DrawTwoPlayerMenu();
        break;
    case 4:
        SelectShip(2);
        DrawTwoPlayerMenu();
        break;
    case 5: EnterPlayerName(ObjectTable[1].Name); break;
    case 13: EnterPlayerName(ObjectTable[2].Name); break;
    case 6:
    case 7:
    case 8:
    case 9:
        // The four ports exclude each other, so all are unlit before the picked one is lit. Button
        // 8 gives port 3.
        for (int i = 6; i <= 9; ++i) ButtonList.Button[i].State = 0;
        ButtonList.Button[pick].State = 1;
        Settings.ComPort = static_cast<std::uint8_t>(pick - 5);
        DrawButtons(8);
        break;
    case 10:
        // At the limit nothing changes, so nothing is redrawn.
        if (Settings.BaudRate > 1200) {
            Settings.BaudRate = LowerBaudRate(Settings.BaudRate);
            ShowBaudRate("   ");
            DrawButtons(8);
        }
        break;
    case 11:
        if (Settings.BaudRate < 19200) {
            Settings.BaudRate = RaiseBaudRate(Settings.BaudRate);
            ShowBaudRate("    ");
            DrawButtons(8);
        }
        break;
    case 12: PlayTwoPlayerGame(); break;
    default: break;
    }
}

namespace {

// The link ended in the middle (silence, or the player gave up on it): nobody wins. Keys
// pressed while the link was given up on do not reach the menu.
void ShowLinkLost(const LinkEvent& lost) {
    ReportLinkLost(lost);
    Announce(LinkLostText);
    FlushKeyboard();
}

// The serial start speaks on the graphics screen: what refuses the game or loses the link is
// announced there.
void ShowSerialStartEvent(const LinkEvent& e) {
    // Other kinds of event are passed over here, since the graphics screen has no running text for
    // them.
    if (e.Kind == LinkEventKind::Lost) ShowLinkLost(e);
    if (e.Kind == LinkEventKind::Refused) Announce(e.Text);
}

// The modem terminal: its own text screen, opened once the port is.
LinkOutcome RunModemTerminal(std::uint8_t port) {
    ClearWholePage(VisiblePage);
    DrawText(110, 80, VisiblePage, 255, "INITIALIZING MODEM");
    OpenSerialLink(port, static_cast<std::uint32_t>(Settings.BaudRate));
    SetTextMode();
    // Whatever the outcome, the way back to graphics and the palette follows; the caller decides
    // from the outcome whether a battle comes next.
    const LinkOutcome outcome = ModemTerminal(LinkMaster, ShowOnTextScreen);
    ReturnToGraphics(199);
    LoadPaletteFile("pal1.pal");
    return outcome;
}

// How to put something behind a port, for the handshake screen of a port with nothing.
void ShowHowToConnect(std::uint8_t port) {
    const std::string n = std::to_string(port);
    DrawTextCentred(160, 120, VisiblePage, 15, "Connect COM" + n + " with --com" + n + " (see README)");
}

// The battle's frame exchange on the serial line; a lost link ends the battle.
void ExchangeFrame(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits, std::uint8_t& otherKey) {
    LinkWaitBegins();
    SerialFrameExchange(bits, key, otherBits, otherKey);
    LinkWaitEnds();
    if (SerialLinkLost()) BattleLink.Lost = true;
}

// Settles who is which player and fills both slots with the two players' classes and names;
// this machine's player is the one its menu shows as player 1. True when the game starts.
bool StartLink(std::uint8_t kind) {
    // Copied out before the slots are rewritten: on the machine that is not the master, this
    // player moves from slot 1 to slot 2 and the other player takes slot 1.
    const SerialPlayer mine{ObjectTable[1].Class, ObjectTable[1].Name};
    SerialPlayer other;
    if (SerialStart(kind == SerialCable, LinkMaster, mine, other, ShowSerialStartEvent) != LinkOutcome::Done)
        return false;
    const std::uint8_t local = LinkMaster ? 1 : 2;
    BattleState.LocalSlot = local;
    ObjectTable[local].Class = mine.Class;
    ObjectTable[local].Name = mine.Name;
    // `3 - local` is the opposite slot: 2 for 1, and 1 for 2.
    ObjectTable[3 - local].Class = other.Class;
    ObjectTable[3 - local].Name = other.Name;
    return true;
}

void PlayTwoPlayerGame() {
    PlayEffect(8);
    // Stays `Done` for one keyboard and for the cable, so only a modem terminal that ends
    // otherwise skips the battle.
    LinkOutcome terminal = LinkOutcome::Done;
    const std::uint8_t kind = BattleState.GameKind;
    const bool linked = kind == SerialCable || kind == ModemLine;
    const auto port = Settings.ComPort;
    if (kind == ModemLine) terminal = RunModemTerminal(port);
    if (kind == SerialCable) {
        ClearWholePage(VisiblePage);
        DrawTextCentred(160, 80, VisiblePage, 15, "SETTING UP SERIAL LINK (esc to abort)");
        if (!SerialPortConnected(port)) ShowHowToConnect(port);
        OpenSerialLink(port, static_cast<std::uint32_t>(Settings.BaudRate));
    }
    if (terminal == LinkOutcome::Done) {
        // An earlier linked game may have left this false, which would make slot 2 the local one.
        if (kind == TwoPlayersOneKeyboard) LinkMaster = true;
        BattleState.LocalSlot = LinkMaster ? 1 : 2;
        // Kept because a linked start overwrites the classes and a destroyed ship ends the battle
        // with class 0.
        const std::uint8_t class1 = ObjectTable[1].Class;
        const std::uint8_t class2 = ObjectTable[2].Class;
        // A start that comes to nothing leaves the slots as the menu shows them.
        if (!linked || StartLink(kind)) {
            const std::uint8_t me = BattleState.LocalSlot;
            BattleLink.Lost = false;
            BattleLink.Exchange = linked ? ExchangeFrame : nullptr;
            FadeOut(10);
            if (SetUpBattle()) {
                LoadPaletteFile("pal1.pal");
                CameraStep();
                {
                    // The braces end the wait screen together with the battle, before anything is
                    // announced.
                    const BattleWaitScreen waits;
                    RunBattle();
                }
                if (BattleLink.Lost) {
                    ShowLinkLost(SerialLossEvent());
                } else {
                    int winner = 0;
                    // Must come before the classes are restored below, since the result is read
                    // from them.
                    const std::string text = BattleResult(winner);
                    if (!text.empty()) Announce(text);
                    if (winner != 0)
                        ObjectTable[winner].Kills = static_cast<std::uint8_t>(ObjectTable[winner].Kills + 1);
                }
            }
            // Unplugged after the battle, also when set-up failed, so that no later battle
            // exchanges frames over this line.
            BattleLink.Exchange = nullptr;
            BattleLink.Lost = false;
            ObjectTable[1].Class = class1;
            ObjectTable[2].Class = class2;
            // Brings this player's name back to slot 1, where the menu shows it; after a linked
            // game it may stand in slot 2.
            ObjectTable[1].Name = ObjectTable[me].Name;
        }
    }
    BattleState.LastKey = 32;
    DrawTwoPlayerMenu();
    PickDamping = 0;
}

} // namespace

// Classes, names and win counts start afresh at each entry, so the wins last as long as the stay
// in this menu.
void TwoPlayerGame() {
    ObjectTable[1].Class = 1;
    ObjectTable[2].Class = 2;
    ObjectTable[1].Name = "Player 1";
    ObjectTable[2].Name = "Player 2";
    ObjectTable[1].Kills = 0;
    ObjectTable[2].Kills = 0;
    DrawTwoPlayerMenu();
    PickDamping = 0;
    do {
        MenuFrameInput();
        // The button is looked up only when the pick is taken; 0 stands for no button.
        const std::int16_t pick = TakeDampedPick(PickWanted(), PickDamping) ? PickButton() : std::int16_t{0};
        if (pick > 0) {
            MenuClick();
            TwoPlayerAct(pick);
        }
        MenuFrameShow();
    } while (MenuGoesOn());
    BattleState.LastKey = 32;
    FadeOut(10);
    DrawMainMenu();
}
