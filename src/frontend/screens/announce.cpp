/*
 * Draws straight on the page being shown, without a flip, and blocks until the wait is over.
 */
#include "frontend/screens/announce.h"

#include "frontend/screens/menus.h"
#include "graphics/modes.h"
#include "graphics/text.h"

void Announce(const std::string& text) {
    ClearWholePage(VisiblePage);
    DrawTextCentred(160, 80, VisiblePage, 15, text);
    for (int i = 0; i < 150; ++i) WaitRetrace();
}
