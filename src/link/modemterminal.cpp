/*
 * Runs a text terminal between the keyboard and a modem until one side asks for the game to start
 * or the player leaves. Each pass of the loop takes at most one byte from the port and one key,
 * and StartCode, sent by one side and echoed by the other, is the handshake that ends it. The side
 * whose key began the handshake becomes link master, the side that echoes does not.
 */
#include "link/modemterminal.h"

#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/ports.h"
#include "machine/video.h"
#include "services/keyboard.h"

const std::string ModemInitialisation = "AT &F L3 E0 &D0 X3 V1\r";

namespace {

constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t KeyEnter = 13;

void Show(std::uint8_t c) {
    machine::ConsoleWrite(std::string(1, static_cast<char>(c)));
}

// The other side answers a Ctrl-G with its own 7. Anything else that comes meanwhile is
// read away. The wait is measured on the retrace clock, so it lasts as long on every
// machine.
bool AnswerCame(std::uint8_t port) {
    const std::uint32_t start = machine::RetraceCount();
    const std::uint32_t retraces = AnswerWaitSeconds * 70; // the text screen's 70 Hz
    // Unsigned subtraction keeps the elapsed count right even when the retrace counter wraps past
    // zero.
    while (machine::RetraceCount() - start < retraces) {
        if (SerialReadChar(port) == StartCode) return true;
        machine::WaitForComInput(machine::TimeMicros() + 10000);
    }
    return false;
}

} // namespace

// Returns 0 with linkMaster set when the game is to start, or 27 after Esc, with linkMaster left
// as it was.
int ModemTerminal(std::uint8_t port, std::uint32_t baud, bool& linkMaster) {
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    DrawText(110, 80, VisiblePage, 255, "INITIALIZING MODEM");
    OpenSerialLink(port, baud);
    SetTextMode();
    machine::ConsoleWriteLine("DRELLVANE MODEM TERMINAL");
    machine::ConsoleWriteLine();
    machine::ConsoleWriteLine("During game press <esc> to abort and <M> to send a message");
    machine::ConsoleWriteLine();
    machine::ConsoleWriteLine("Press <ctrl G> to start game");
    machine::ConsoleWriteLine("Press <esc> to return to menu>");
    machine::ConsoleWriteLine();
    // Only a warning: the terminal opens and runs on all the same.
    if (!SerialPortConnected(port)) {
        // A player must never be left wondering why the modem says nothing.
        machine::ConsoleWriteLine("Nothing on COM" + std::to_string(port) + ": start with --com" +
                                  std::to_string(port) + " \"modem listenport:2323\" (see README)");
        machine::ConsoleWriteLine();
    }
    SerialWriteLine(port, ModemInitialisation);
    for (;;) {
        const std::uint8_t c = SerialReadChar(port);
        // A 0 from the port is taken as nothing received, and the start code is acted on below
        // instead of shown.
        if (c != 0 && c != StartCode) {
            Show(c);
            // A carriage return alone would stay on the same line, so a line feed is added.
            if (c == KeyEnter) Show(10);
        }
        if (c == StartCode) {
            machine::ConsoleWriteLine("Starting Game...");
            // This echo is what the other side's AnswerCame waits for.
            SerialWriteCharWait(port, StartCode);
            linkMaster = false;
            return 0;
        }
        if (KeyPressed()) {
            const std::uint8_t k = ReadKey();
            if (k != StartCode) Show(k);
            SerialWriteCharWait(port, k); // every key goes to the modem, Esc too
            if (k == KeyEnter) Show(10);
            // The start code has already gone out with the key above, so only the answer is still
            // to come. Without one the terminal carries on, and the player may dial or try again.
            if (k == StartCode) {
                machine::ConsoleWriteLine("Starting game...");
                if (AnswerCame(port)) {
                    linkMaster = true;
                    return 0;
                }
                machine::ConsoleWriteLine("ERROR!, Either opponent hasn`t loaded Drellvane or you are not "
                                          "connected to anyone");
            } else if (k == KeyEsc) {
                return 27;
            }
        } else if (c == 0) {
            machine::WaitForComInput(machine::TimeMicros() + 10000);
        }
    }
}
