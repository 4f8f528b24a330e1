// The battle screen's word on a long wait: while a linked battle waits more than half a
// second for another player, one line over the picture names the player and counts down to
// the link's time-out ("Waiting for NAME... 12 s, Esc leaves"). The next frame drawn covers it.
#pragma once

#include <string>

#include "link/waits/battlewait.h"

// The name the line gives the player waited for: the roster's name without its padding;
// "player N" for a slot without one, "the other player" on a serial or modem link that
// knows no name.
std::string WaitedPlayerName(int peer);

// Draws the news on the page on show (the listener of the link's waits).
void ShowLinkWait(const LinkWaitNews& news);

// Listens to the link's waits while it lives: put one around a linked battle.
class BattleWaitScreen {
  public:
    BattleWaitScreen();
    ~BattleWaitScreen();
    BattleWaitScreen(const BattleWaitScreen&) = delete;
    BattleWaitScreen& operator=(const BattleWaitScreen&) = delete;
};
