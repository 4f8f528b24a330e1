#include "link/serial/seriallink.h"

#include <random>

#include "link/serial/serialport.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"
#include "machine/serial/ports.h"
#include "services/keyboard.h"

std::uint8_t LinkPort = 1;

namespace {

constexpr std::uint8_t ClassCount = 9;

// Waits up to `micros` of machine time for the port, taking in events.
void PauseForLine(std::uint64_t micros) {
    machine::WaitForComInput(machine::TimeMicros() + micros);
}

} // namespace

void OpenSerialLink(std::uint8_t port, std::uint32_t baud) {
    LinkPort = port;
    SerialWaits = LinkOutcome::Done;
    SerialCarrierLost = false;
    SerialOpen(port, 10, 10);
    SerialSetParams(port, baud, 8, 'N', 1);
    SerialSetDTR(port, true);
    SerialWatchCarrier(port);
}

bool SerialPortConnected(std::uint8_t port) {
    return machine::ComPortConfigured(port);
}

std::string SerialPortName(std::uint8_t port) {
    std::string name = "COM" + std::to_string(port);
    const std::string what = machine::ComPortDescription(port);
    return what.empty() ? name : name + " (" + what + ")";
}

LinkOutcome SerialStartHandshake(bool& linkMaster) {
    SerialWriteChar(LinkPort, 'C');
    for (;;) {
        const std::uint8_t c = SerialReadChar(LinkPort);
        if (c == 'C' || c == 'R') {
            linkMaster = c == 'C';
            if (linkMaster) SerialWriteChar(LinkPort, 'R');
            // Whoever sent it is on the line now: from here a fall of the carrier is a loss.
            SerialWatchCarrier(LinkPort);
            return LinkOutcome::Done;
        }
        if (c != 0) continue; // anything else is dropped
        while (KeyPressed())
            if (ReadKey() == 27) return LinkOutcome::Left;
        PauseForLine(10000);
    }
}

void SendLinkByte(std::uint8_t value) {
    SerialWriteCharWait(LinkPort, static_cast<std::uint8_t>(value + 1));
}

std::uint8_t ReceiveLinkByte() {
    const std::uint8_t raw = SerialReadCharWait(LinkPort);
    if (SerialLinkLost()) return 0;
    return static_cast<std::uint8_t>(raw - 1);
}

bool SerialLinkLost() {
    return SerialWaits != LinkOutcome::Done;
}

LinkEvent SerialLossEvent() {
    const std::string port = SerialPortName(LinkPort);
    if (SerialWaits == LinkOutcome::Left) return LinkGivenUpEvent(port);
    return SerialCarrierLost ? LinkClosedEvent(port) : LinkSilentEvent(port);
}

LinkOutcome ExchangePlayers(std::uint8_t myClass, const std::string& myName, std::uint8_t& theirClass,
                            std::string& theirName) {
    SendLinkByte(myClass);
    const std::uint8_t c = ReceiveLinkByte();
    if (SerialLinkLost()) return LinkOutcome::Lost;
    if (c < 1 || c > ClassCount) return LinkOutcome::Refused;
    theirClass = c;
    std::uint8_t mine[21];
    std::uint8_t theirs[21];
    NameRecord(myName, mine);
    for (int k = 0; k <= 20; ++k) {
        SendLinkByte(mine[k]);
        theirs[k] = ReceiveLinkByte();
        if (SerialLinkLost()) return LinkOutcome::Lost;
    }
    theirName = NameFromRecord(theirs);
    return LinkOutcome::Done;
}

void RecoverFromTie() {
    // The other side's class byte (and nothing after it) is still on its way: read until the
    // line has been quiet for a quarter of a second, and for no more than the time-out.
    LinkSilence wait;
    LinkHeard(wait);
    std::uint64_t quietSince = machine::TimeMicros();
    while (machine::TimeMicros() - quietSince < 250000 && !LinkSilentTooLong(wait)) {
        if (SerialReadChar(LinkPort) != 0) quietSince = machine::TimeMicros();
        PauseForLine(10000);
    }
    // Each side picks its own pause, so one of them starts first next time. Whatever comes
    // meanwhile is the other's new "C": it is dropped, and the other side, waiting, answers
    // ours instead.
    static std::random_device entropy;
    const std::uint64_t pause = 100000 + entropy() % 900000;
    const std::uint64_t until = machine::TimeMicros() + pause;
    while (machine::TimeMicros() < until) {
        SerialClearBuffers(LinkPort, 'I');
        PauseForLine(until - machine::TimeMicros());
    }
    SerialClearBuffers(LinkPort, 'I');
}

void SerialFrameExchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits,
                         std::uint8_t& otherKey) {
    SendLinkByte(bits);
    SendLinkByte(key);
    otherBits = ReceiveLinkByte();
    otherKey = ReceiveLinkByte();
    if (SerialLinkLost()) otherBits = otherKey = 0;
}
