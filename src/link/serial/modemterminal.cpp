#include "link/serial/modemterminal.h"

#include "link/serial/seriallink.h"
#include "link/serial/serialport.h"
#include "machine/pc/clock.h"
#include "machine/pc/video.h"
#include "machine/serial/ports.h"
#include "services/keyboard.h"

const std::string ModemInitialisation = "AT &F L3 E0 &D0 X3 V1\r";

namespace {

constexpr std::uint8_t KeyEsc = 27;
constexpr std::uint8_t KeyEnter = 13;

// The other side answers a Ctrl-G with its own 7. Anything else that comes meanwhile is
// read away. The wait is measured on the retrace clock, so it lasts as long on every
// machine.
bool AnswerCame(std::uint8_t port) {
    const std::uint32_t start = machine::RetraceCount();
    const std::uint32_t retraces = AnswerWaitSeconds * 70; // the text screen's 70 Hz
    while (machine::RetraceCount() - start < retraces) {
        if (SerialReadChar(port) == StartCode) return true;
        machine::WaitForComInput(machine::TimeMicros() + 10000);
    }
    return false;
}

} // namespace

LinkOutcome ModemTerminal(bool& linkMaster, const LinkListener& report) {
    const std::uint8_t port = LinkPort;
    auto say = [&report](const std::string& line = {}) { report({LinkEventKind::Line, line}); };
    auto show = [&report](std::uint8_t c) {
        report({LinkEventKind::Characters, std::string(1, static_cast<char>(c))});
    };
    say("DRELLVANE MODEM TERMINAL");
    say();
    say("During game press <esc> to abort and <M> to send a message");
    say();
    say("Press <ctrl G> to start game");
    say("Press <esc> to return to menu>");
    say();
    if (!SerialPortConnected(port)) {
        // A player must never be left wondering why the modem says nothing.
        say("Nothing on COM" + std::to_string(port) + ": start with --com" + std::to_string(port) +
            " \"modem listenport:2323\" (see README)");
        say();
    }
    SerialWriteLine(port, ModemInitialisation);
    for (;;) {
        const std::uint8_t c = SerialReadChar(port);
        if (c != 0 && c != StartCode) {
            show(c);
            if (c == KeyEnter) show(10);
        }
        if (c == StartCode) {
            say("Starting Game...");
            SerialWriteCharWait(port, StartCode);
            linkMaster = false;
            return LinkOutcome::Done;
        }
        if (KeyPressed()) {
            const std::uint8_t k = ReadKey();
            if (k != StartCode) show(k);
            SerialWriteCharWait(port, k); // every key goes to the modem, Esc too
            if (k == KeyEnter) show(10);
            if (k == StartCode) {
                say("Starting game...");
                if (AnswerCame(port)) {
                    linkMaster = true;
                    return LinkOutcome::Done;
                }
                report({LinkEventKind::TimedOut,
                        "ERROR!, Either opponent hasn`t loaded Drellvane or you are not connected to anyone",
                        AnswerWaitSeconds});
            } else if (k == KeyEsc) {
                return LinkOutcome::Left;
            }
        } else if (c == 0) {
            machine::WaitForComInput(machine::TimeMicros() + 10000);
        }
    }
}
