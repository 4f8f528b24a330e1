// The ship selection screen: the nine classes on their cards, paged with PREV and NEXT.
#pragma once

#include <string>

// Starts at the class of slot `player` (1 or 2) and stores the chosen class there.
void SelectShip(int player);

// The button states of the selection screen for class c: PREV hidden at 1, NEXT at 9.
void SetSelectionButtons(int c);

// What a menu says about class c: its name, a blank and its type word; nothing for a slot
// without a ship.
std::string ShipLine(int c);
