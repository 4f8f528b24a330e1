// The ship name and comment editors, on the text screen, and the player's name editor.
#pragma once

#include <string>

void EditShipNames();
void EditShipComments();

// The "NAME:" screen of the two-player and network menus: typed on the keyboard alone, Enter
// ends it, Backspace takes back, at most 20 characters; nothing typed is "Captain Quenmarl".
void EditPlayerName(std::string& name);

// The ship an editor line chooses: 1..9, or 0 when the line is not one of those numbers.
int ShipChosen(const std::string& line);
