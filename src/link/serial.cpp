#include "link/serial.h"

#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "services/keyboard.h"

namespace {

// A port that never answers: the only way on is Esc. Every wait goes through the retrace,
// so the window stays alive and can be closed.
int WaitForEscape() {
    for (;;) {
        while (KeyPressed())
            if (ReadKey() == 27) return 27;
        WaitRetrace();
    }
}

} // namespace

int SerialStartHandshake() {
    return WaitForEscape();
}

int ModemTerminal() {
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    DrawText(110, 80, VisiblePage, 255, "INITIALIZING MODEM");
    return WaitForEscape();
}

// Nothing is listening on the line; the byte goes nowhere.
void SendLinkByte(std::uint8_t) {}

// A silent line: the wait never ends (closing the window still ends the program).
std::uint8_t ReceiveLinkByte() {
    for (;;) WaitRetrace();
}
