/*
 * The ship text editors run a dialogue on the text screen and write straight into Settings, while
 * the player name editor draws on the graphics pages and fills its caller's string. Both ship
 * editors share one loop: list the nine texts, read a line, and let ShipChosen decide whether a
 * second line replaces an entry. That loop ends by drawing the main menu again itself.
 */
#include "frontend/menus/editors.h"

#include "frontend/menus/gamepads.h"
#include "frontend/menus/mainmenu.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/numbers.h"
#include "frontend/screens/textio.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"
#include "services/settings.h"

namespace {

void EditShipTexts(Array1<std::string, 9>& texts, const char* which, const char* prompt,
                   std::size_t maxLength) {
    SetTextMode();
    std::string s;
    do {
        for (int i = 1; i <= 9; ++i) ConsoleWriteLine(IntToText(i) + ") " + texts[i]);
        ConsoleWriteLine("Q) Quit");
        ConsoleWriteLine("");
        ConsoleWriteLine(which);
        s = ConsoleReadLine();
        const int n = ShipChosen(s);
        if (n != 0) {
            ConsoleWriteLine(prompt);
            // The reply is stored as it comes: an empty line blanks the text, and one longer than
            // maxLength is cut.
            texts[n] = ConsoleReadLine().substr(0, maxLength);
        }
    } while (s.empty() || (s[0] != 'Q' && s[0] != 'q'));
    ReturnToGraphics(239);
    DrawMainMenu();
}

} // namespace

int ShipChosen(const std::string& line) {
    const int n = TextToInt(line);
    return n >= 1 && n <= 9 ? n : 0;
}

void EditShipNames() {
    EditShipTexts(Settings.ShipName, "Change which name:", "Change ship name to what? ", 25);
}

void EditShipComments() {
    EditShipTexts(Settings.ShipComment, "Change which comment:", "Change ship comment to what? ", 40);
}

void EditPlayerName(std::string& name) {
    // Lives until the function returns, so the pads get their former keys back only after Enter.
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
    if (name.empty()) name = "Captain Quenmarl";
}
