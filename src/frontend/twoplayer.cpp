/*
 * Runs the two-player menu for game kinds 2 (one machine), 3 (serial link) and 4 (modem).
 * TwoPlayerGame resets both players and loops over menu frames; a damped pick yields a button
 * number, which TwoPlayerAct turns into an action. ENGAGE leads to PlayTwoPlayerGame, which sets
 * up a link if needed, exchanges ships and names, fights and announces the result. Slots 1 and 2
 * of ObjectTable serve both the menu and the battle, so the chosen classes are saved before a
 * fight and put back afterwards.
 */
#include "frontend/twoplayer.h"

#include "battle/camera.h"
#include "battle/loop.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "frontend/gamepads.h"
#include "frontend/keyscreens.h"
#include "frontend/mainmenu.h"
#include "frontend/menus.h"
#include "frontend/numbers.h"
#include "frontend/screens.h"
#include "frontend/shipselect.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/serial.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

// Frames left until another pick is accepted; 0 means ready.
std::int32_t PickDamping = 0;

void CentredByHand(std::int16_t y, const std::string& text) {
    DrawText(static_cast<std::int16_t>(160 - TextWidth(text) / 2), y, BackgroundPage(), 1, text);
}

std::string ShipLine(int slot) {
    const int c = ObjectTable[slot].Class;
    // A class outside 1..9 gives an empty line instead of indexing the name tables.
    if (c < 1 || c > 9) return {};
    return Settings.ShipName[c] + " " + ShipClassTable[c].TypeWord;
}

// The text is opaque, so the blanks in `padding` paint over the digits left by a longer number, as
// when 19200 becomes 9600.
void ShowBaudRate(const char* padding) {
    DrawTextOpaque(165, 172, BackgroundPage(), 2, 0, IntToText(Settings.BaudRate) + padding);
}

// Fills the visible page and shows one line of text in white.
void Announce(const std::string& text) {
    ClearWholePage(VisiblePage);
    DrawTextCentred(160, 80, VisiblePage, 15, text);
}

void PlayTwoPlayerGame();

} // namespace

// Keeps a held button from picking on every frame. A taken pick sets 5 and counts down to 4 at
// once; the next four calls bring it to 0, so with the button held, calls 1, 6 and 11 are taken.
// It must be called every frame, wanted or not, for the count to run down.
bool TakeDampedPick(bool wanted, std::int32_t& damping) {
    const bool taken = wanted && damping == 0;
    if (taken) damping = 5;
    if (damping > 0) --damping;
    return taken;
}

// Together with RaiseBaudRate this walks the series 1200, 2400, 4800, 9600, 19200 and stays put at
// either end.
std::int32_t LowerBaudRate(std::int32_t rate) {
    return rate > 1200 ? rate / 2 : rate;
}
std::int32_t RaiseBaudRate(std::int32_t rate) {
    return rate < 19200 ? rate * 2 : rate;
}

// The order of the AddButton calls fixes the numbers TwoPlayerAct switches on: 1 to 5 for keys,
// ships and player 1's name, 6 to 9 for the ports, 10 and 11 for the baud rate, 12 for ENGAGE, 13
// for player 2's name. Buttons that a game kind does not use are added hidden, not left out, so
// the numbers stay the same.
void DrawTwoPlayerMenu() {
    const std::uint8_t kind = BattleState.GameKind;
    const std::uint16_t bg = BackgroundPage();
    FadeOut(10);
    ClearButtons();
    DrawMenuBanner("title2.dat");
    CentredByHand(70, kind == 2   ? "TWO PLAYER GAME"
                      : kind == 3 ? "TWO PLAYER SERIAL LINK GAME"
                                  : "TWO PLAYER MODEM GAME");
    DrawTextCentred(160, 90, bg, 1, "PLAYER 1");
    AddButton("SET KEYS", 60, 100, 100, 8, 1);
    AddButton("CHANGE SHIP", 60, 110, 100, 8, 1);
    DrawText(180, 121, bg, 2, ObjectTable[1].Name);
    DrawText(180, 111, bg, 2, ShipLine(1));
    AddButton("SET KEYS", 60, 150, 100, 8, kind == 2 ? 1 : 2);
    AddButton("CHANGE SHIP", 60, 160, 100, 8, kind == 2 ? 1 : 2);
    if (kind == 2) {
        CentredByHand(140, "PLAYER 2");
        DrawText(180, 171, bg, 2, ObjectTable[2].Name);
        DrawText(180, 161, bg, 2, ShipLine(2));
    }
    AddButton("CHANGE NAME", 60, 120, 100, 8, 1);
    const std::int16_t comState = kind == 2 ? 2 : 0;
    AddButton("COM1", 100, 160, 40, 8, comState);
    AddButton("COM2", 140, 160, 40, 8, comState);
    AddButton("COM3", 180, 160, 40, 8, comState);
    AddButton("COM4", 220, 160, 40, 8, comState);
    AddButton("<", 195, 169, 10, 10, kind == 4 ? 1 : 2);
    AddButton(">", 207, 169, 10, 10, kind == 4 ? 1 : 2);
    AddButton("ENGAGE", 60, 220, 200, 8, 1);
    if (kind == 3 || kind == 4) {
        DrawTextCentred(160, 150, bg, 1, "OPTIONS");
        DrawText(56, 162, bg, 1, "COMPORT");
        // A port the menu does not offer lights no button.
        if (Settings.ComPort >= 1 && Settings.ComPort <= 4) ButtonList.Button[5 + Settings.ComPort].State = 1;
    }
    if (kind == 4) {
        DrawText(102, 172, bg, 1, "BAUD RATE : ");
        DrawText(165, 172, bg, 2, IntToText(Settings.BaudRate));
    }
    AddButton("CHANGE NAME", 60, 170, 100, 8, kind == 2 ? 1 : 2);
    DrawButtons(8);
    PickDamping = 0;
    // The colours are still dark here, so the finished menu is flipped into view before FadeIn
    // reveals it.
    CopyPage(bg, HiddenPage);
    SetMouseWindow(0, 0, 311, 239);
    SetClipRect(0, 0, 80, 239);
    FlipPage(0, 0);
    FadeIn(10);
}

// Edits the caller's string in place until Enter (13); Backspace (8) removes the last character.
// The limit of 20 matches the name field sent over a link.
void EnterPlayerName(std::string& name) {
    const KeyboardOnlyScreen typing;
    auto show = [&name] {
        ClearWholePage(HiddenPage);
        DrawTextCentred(160, 100, HiddenPage, 15, "NAME: " + name);
        FlipPage(0, 0);
    };
    name.clear();
    show();
    std::uint8_t c;
    do {
        c = ReadKey();
        if (c == 13) {
        } else if (c == 8) {
            if (!name.empty()) name.pop_back();
        } else if (name.size() < 20) {
            name.push_back(static_cast<char>(c));
        }
        show();
    } while (c != 13);
    // An empty entry is replaced, so a player always has a name to show.
    if (name.empty()) name = "Captain Quenmarl";
    DrawTwoPlayerMenu();
}

std::string BattleResult(int& winner) {
    const BattleObject& one = ObjectTable[1];
    const BattleObject& two = ObjectTable[2];
    winner = 0;
    // Both ships gone is a draw whatever their timers say, and leaves `winner` at 0.
    if (one.Class == 0 && two.Class == 0) return "You both destroyed each other!";
    // A lost ship decides the battle only once its DeathTimer has also reached 0. With class 0 and
    // a timer of 12 against a living opponent, the text stays empty and nobody is credited.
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
        // The four port buttons work as a group: all are dimmed, then the picked one is lit.
        // Button 8 selects port 3.
        for (int i = 6; i <= 9; ++i) ButtonList.Button[i].State = 0;
        ButtonList.Button[pick].State = 1;
        Settings.ComPort = static_cast<std::uint8_t>(pick - 5);
        DrawButtons(8);
        break;
    case 10:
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

void PlayTwoPlayerGame() {
    PlayEffect(8);
    int result = 0;
    const std::uint8_t kind = BattleState.GameKind;
    // A result of 27 from either link set-up means it was broken off; the battle is skipped and
    // the menu comes back.
    if (kind == 4) result = ModemTerminal();
    if (kind == 3) {
        ClearWholePage(VisiblePage);
        DrawTextCentred(160, 80, VisiblePage, 15, "SETTING UP SERIAL LINK (esc to abort)");
        result = SerialStartHandshake();
    }
    if (result != 27) {
        // A game on one machine counts as master, so its local slot is 1. For a link the flag is
        // used as it stands after the set-up.
        if (kind == 2) LinkMaster = true;
        const std::uint8_t local = LinkMaster ? 1 : 2;
        BattleState.LocalSlot = local;
        // Saved because the link exchange overwrites the classes and a destroyed ship ends with
        // class 0.
        const std::uint8_t class1 = ObjectTable[1].Class;
        const std::uint8_t class2 = ObjectTable[2].Class;
        if (kind == 3 || kind == 4) {
            BattleObject& mine = ObjectTable[local];
            BattleObject& other = ObjectTable[3 - local];
            // The menu keeps this player's choice in slot 1. When the local slot is 2, it must be
            // copied there before the received data overwrites slot 1.
            mine.Class = ObjectTable[1].Class;
            mine.Name = ObjectTable[1].Name;
            // Each side sends before it receives, here and for each byte of the name, so neither
            // waits for a byte the other has not yet sent.
            SendLinkByte(mine.Class);
            other.Class = ReceiveLinkByte();
            // The names cross as 21 bytes: the length first, then 20 characters.
            std::string padded = mine.Name.substr(0, 20);
            const auto length = static_cast<std::uint8_t>(padded.size());
            // "Player 1" goes out as the length 8, its 8 characters and 12 blanks.
            padded.resize(20, ' ');
            std::uint8_t received[21] = {};
            for (int k = 0; k <= 20; ++k) {
                SendLinkByte(k == 0 ? length : static_cast<std::uint8_t>(padded[k - 1]));
                received[k] = ReceiveLinkByte();
            }
            // Limits the received length to the 20 characters that follow it in the buffer.
            const int n = received[0] > 20 ? 20 : received[0];
            other.Name.assign(reinterpret_cast<const char*>(received + 1), static_cast<std::size_t>(n));
        }
        FadeOut(10);
        if (SetUpBattle()) {
            LoadPaletteFile("pal1.pal");
            CameraStep();
            RunBattle();
            int winner = 0;
            // Worked out before the classes are restored, since it recognises a lost ship by class
            // 0.
            const std::string text = BattleResult(winner);
            if (!text.empty()) {
                Announce(text);
                for (int i = 0; i < 150; ++i) WaitRetrace();
            }
            if (winner != 0)
                ObjectTable[winner].Kills = static_cast<std::uint8_t>(ObjectTable[winner].Kills + 1);
        }
        ObjectTable[1].Class = class1;
        ObjectTable[2].Class = class2;
        // Brings the player's own name back from slot 2 after a link game played there; with local
        // slot 1 nothing changes.
        ObjectTable[1].Name = ObjectTable[local].Name;
    }
    // Replaces an Esc left over from the battle, which would otherwise end the menu loop in
    // TwoPlayerGame.
    BattleState.LastKey = 32;
    DrawTwoPlayerMenu();
    PickDamping = 0;
}

} // namespace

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
        const std::int16_t pick = TakeDampedPick(PickWanted(), PickDamping) ? PickButton() : std::int16_t{0};
        if (pick > 0) {
            MenuClick();
            TwoPlayerAct(pick);
        }
        MenuFrameShow();
    } while (MenuGoesOn());
    // Replaces the Esc that ended this loop, so it is not taken for a new one after the return.
    BattleState.LastKey = 32;
    FadeOut(10);
    DrawMainMenu();
}
