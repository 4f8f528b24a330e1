/*
 * Two nested loops page through the ship classes: the outer one draws the card and buttons for
 * class c, the inner one runs frames until a button is picked. PREV and NEXT change c and lead to
 * a new card. SELECT ends both loops, and only then is the class written to the player's slot.
 */
#include "frontend/menus/shipselect.h"

#include "battle/state/state.h"
#include "battle/view/shipimages.h"
#include "frontend/screens/menus.h"
#include "graphics/primitives.h"
#include "services/keyboard.h"
#include "services/settings.h"

std::string ShipLine(int c) {
    if (c < 1 || c > 9) return {};
    return Settings.ShipName[c] + " " + ShipClassTable[c].TypeWord;
}

void SetSelectionButtons(int c) {
    ButtonList.Button[1].State = 0;
    ButtonList.Button[2].State = c <= 1 ? 2 : 0;
    ButtonList.Button[3].State = c >= 9 ? 2 : 0;
}

void SelectShip(int player) {
    ClearButtons();
    AddButton("SELECT", 10, 210, 60, 8, 0);
    AddButton("PREV", 225, 210, 40, 8, 0);
    AddButton("NEXT", 270, 210, 40, 8, 0);
    int c = ObjectTable[player].Class;
    // A class the table does not know (never set) starts the pages at the first one.
    if (c < 1 || c > 9) c = 1;
    std::int16_t pick;
    do {
        ClearWholePage(BackgroundPage());
        ClearWholePage(VisiblePage);
        ShipCard(c);
        SetSelectionButtons(c);
        DrawButtons(ShipClassTable[c].TextColour);
        do {
            CopyPage(BackgroundPage(), HiddenPage);
            SteerPointerByKeys();
            pick = 0;
            // Cleared each frame, so one press of Space picks at most once.
            BattleState.LastKey = 0;
            if (KeyPressed()) BattleState.LastKey = ReadKey();
            if (BattleState.LastKey == 32 || MouseButtons != 0) pick = PickButton();
            if (pick > 0) MenuClick();
            ShowPointerAndFlip();
        } while (pick < 1 || pick > 3);
        // The steps have no range check of their own; they rely on SetSelectionButtons hiding PREV
        // at 1 and NEXT at 9.
        if (pick == 2) --c;
        if (pick == 3) ++c;
    } while (pick != 1);
    ObjectTable[player].Class = static_cast<std::uint8_t>(c);
    ClearWholePage(VisiblePage);
}
