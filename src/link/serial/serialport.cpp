// The serial port driver. Everything the game's side changes in a ring or in the status is
// changed with interrupts disabled; the interrupt routine runs with them disabled anyway.
#include "link/serial/serialport.h"

#include <cctype>

#include "link/waits/battlewait.h"
#include "link/waits/linkwait.h"
#include "machine/pc/clock.h"
#include "machine/serial/ports.h"

Array1<SerialPort, HighestPort> SerialPorts;
LinkOutcome SerialWaits = LinkOutcome::Done;
bool SerialCarrierLost = false;

const Array1<PortRow, HighestPort> PortTable = {{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};

namespace {

// UART registers, as offsets from the base.
constexpr int RegData = 0, RegInterruptEnable = 1, RegIdentify = 2, RegLineControl = 3, RegModemControl = 4,
              RegLineStatus = 5, RegModemStatus = 6;
constexpr std::uint8_t TransmitInterrupt = 0x02;
constexpr std::uint8_t CarrierDetect = 0x80; // in the modem status register

// The vector found on each IRQ when the driver took it over; none at first.
struct SavedVector {
    bool Saved = false;
    machine::InterruptVector Vector = nullptr;
};
SavedVector SavedVectors[8];

bool Valid(std::uint8_t port) {
    return port >= 1 && port <= HighestPort;
}

bool IsOpen(std::uint8_t port) {
    return Valid(port) && SerialPorts[port].Open;
}

std::uint8_t In(std::uint8_t port, int reg) {
    return machine::PortIn(static_cast<std::uint16_t>(PortTable[port].Base + reg));
}

void Out(std::uint8_t port, int reg, std::uint8_t value) {
    machine::PortOut(static_cast<std::uint16_t>(PortTable[port].Base + reg), value);
}

std::uint16_t Advance(std::uint16_t index, std::uint16_t size) {
    return static_cast<std::uint16_t>(index + 1 >= size ? 0 : index + 1);
}

void SetBits(std::uint8_t& status, std::uint8_t bits) {
    status = static_cast<std::uint8_t>(status | bits);
}
void ClearBits(std::uint8_t& status, std::uint8_t bits) {
    status = static_cast<std::uint8_t>(status & ~bits);
}

// The transmitter interrupt fires on its enable going from off to on: clearing it and
// writing the old value back makes it fire again if it is due.
void RetriggerTransmit(std::uint8_t port) {
    const std::uint8_t ier = In(port, RegInterruptEnable);
    Out(port, RegInterruptEnable, static_cast<std::uint8_t>(ier & ~TransmitInterrupt));
    Out(port, RegInterruptEnable, ier);
}

void ServeModemStatus(std::uint8_t port) {
    SerialPort& sp = SerialPorts[port];
    In(port, RegModemStatus);
    std::uint8_t ier = In(port, RegInterruptEnable);
    if (sp.SerialStatus & OutputEmpty)
        ier = static_cast<std::uint8_t>(ier & ~TransmitInterrupt);
    else
        ier = static_cast<std::uint8_t>(ier | TransmitInterrupt);
    Out(port, RegInterruptEnable, ier);
}

void ServeReceive(std::uint8_t port) {
    SerialPort& sp = SerialPorts[port];
    SerialRing& in = sp.Input;
    const std::uint8_t byte = In(port, RegData);
    ClearBits(sp.SerialStatus, InputEmpty);
    if ((sp.SerialStatus & InputFull) || in.Size == 0) {
        SetBits(sp.SerialStatus, InputOverrun); // no room: the byte is dropped
    } else {
        in.Head = Advance(in.Head, in.Size);
        in.Buffer[in.Head] = byte;
        if (in.Head == in.Tail) SetBits(sp.SerialStatus, InputFull);
    }
    // A ring of no size never holds anything: it stays empty.
    if (in.Size == 0) SetBits(sp.SerialStatus, InputEmpty);
    RetriggerTransmit(port);
}

void ServeTransmit(std::uint8_t port) {
    SerialPort& sp = SerialPorts[port];
    SerialRing& out = sp.Output;
    if (!(sp.SerialStatus & OutputEmpty) && out.Size > 0) {
        out.Tail = Advance(out.Tail, out.Size);
        const std::uint8_t byte = out.Buffer[out.Tail];
        if (out.Tail == out.Head) SetBits(sp.SerialStatus, OutputEmpty);
        Out(port, RegData, byte);
    }
    ClearBits(sp.SerialStatus, OutputFull | OutputOverrun);
    ServeModemStatus(port);
}

bool CarrierUp(std::uint8_t port) {
    return (In(port, RegModemStatus) & CarrierDetect) != 0;
}

// Whether the carrier has fallen since it was last seen up.
bool CarrierFell(std::uint8_t port) {
    const bool up = CarrierUp(port);
    bool& seen = SerialPorts[port].CarrierSeen;
    if (up) seen = true;
    return seen && !up;
}

// What the line last said of the other side being there (see WaitStep).
Array1<std::uint64_t, HighestPort> LifeSeen{};

// One wait step of a waiting read or write: false once the wait has given up. A line that
// tells when the program at its other end runs (a null-modem peer of ours tells its lines
// each second) keeps the wait going however long that side's player takes: only a machine
// that stopped, or a line that says nothing, runs into the time-out.
bool WaitStep(std::uint8_t port, LinkSilence& silence) {
    if (SerialWaits != LinkOutcome::Done) return false;
    machine::WaitForComInput(machine::TimeMicros() + 20000);
    if (const std::uint64_t life = machine::ComPortSignsOfLife(port); life != LifeSeen[port]) {
        LifeSeen[port] = life;
        LinkHeard(silence);
    }
    if (CarrierFell(port)) {
        SerialWaits = LinkOutcome::Lost;
        SerialCarrierLost = true;
    } else if (LinkSilentTooLong(silence))
        SerialWaits = LinkOutcome::Lost;
    else if (LinkEscapeWanted(silence) || LinkWaitLook(silence.Since))
        SerialWaits = LinkOutcome::Left;
    return SerialWaits == LinkOutcome::Done;
}

} // namespace

void SerialWait(std::uint16_t units) {
    machine::BiosWait(std::uint32_t{units} * 65536u);
}

void SerialStartup() {
    for (std::uint8_t p = 1; p <= HighestPort; ++p) {
        SerialPorts[p] = SerialPort{};
        Out(p, RegModemControl, 0);
    }
    for (SavedVector& v : SavedVectors) v = SavedVector{};
    SerialWaits = LinkOutcome::Done;
    SerialCarrierLost = false;
}

void SerialWatchCarrier(std::uint8_t port) {
    if (IsOpen(port)) SerialPorts[port].CarrierSeen = CarrierUp(port);
}

bool SerialDetect(std::uint8_t port) {
    if (!Valid(port)) return false;
    const std::uint8_t mcr = In(port, RegModemControl);
    const std::uint8_t lcr = In(port, RegLineControl);
    Out(port, RegModemControl, 0x10);
    Out(port, RegLineControl, 0x80);
    const std::uint8_t low = In(port, 0);
    const std::uint8_t high = In(port, 1);
    Out(port, 0, 4);
    Out(port, 1, 0);
    Out(port, RegLineControl, 3);
    for (std::uint8_t probe : {std::uint8_t{0x0F}, std::uint8_t{0xF1}}) {
        Out(port, RegData, probe);
        SerialWait(20);
        if (In(port, RegData) != probe) return false;
    }
    Out(port, RegLineControl, 0x80);
    Out(port, 0, low);
    Out(port, 1, high);
    Out(port, RegLineControl, lcr);
    Out(port, RegModemControl, mcr);
    return true;
}

bool SerialOpen(std::uint8_t port, std::uint16_t inSize, std::uint16_t outSize) {
    if (!Valid(port) || SerialPorts[port].Open || !SerialDetect(port)) return false;
    machine::DisableInterrupts();
    // FIFOs off: a 16550 that an earlier program left with them on reports causes by values
    // that the routine would not know.
    Out(port, RegIdentify, 0);
    Out(port, RegInterruptEnable, 0x0D);
    In(port, RegModemStatus);
    In(port, RegLineStatus);
    In(port, RegData);
    In(port, RegIdentify);
    const int irq = PortTable[port].Irq;
    const machine::InterruptVector current = machine::GetInterruptVector(irq + 8);
    SavedVector& saved = SavedVectors[irq];
    if (!saved.Saved || current != saved.Vector) {
        saved.Saved = true;
        saved.Vector = current;
        machine::SetInterruptVector(irq + 8, SerialInterrupt);
        machine::PortOut(0x21, static_cast<std::uint8_t>(machine::PortIn(0x21) & ~(1u << irq)));
    }
    SerialPort& sp = SerialPorts[port];
    sp.Input = SerialRing{std::vector<std::uint8_t>(inSize), inSize, 0, 0};
    sp.Output = SerialRing{std::vector<std::uint8_t>(outSize), outSize, 0, 0};
    sp.SerialStatus = InputEmpty | OutputEmpty;
    sp.Open = true;
    machine::EnableInterrupts();
    return true;
}

void SerialSetParams(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, char parity,
                     std::uint8_t stopBits) {
    if (!IsOpen(port)) return;
    machine::DisableInterrupts();
    if (baud < 50) baud = 50;
    if (baud > 115200) baud = 115200;
    const std::uint32_t divisor = (115200u + baud / 2) / baud;
    std::uint8_t lcr = dataBits >= 5 && dataBits <= 8 ? static_cast<std::uint8_t>(dataBits - 5) : 3;
    if (stopBits == 2) lcr |= 4;
    switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'E': lcr |= 0x18; break;
    case 'O': lcr |= 0x08; break;
    case 'M': lcr |= 0x28; break;
    case 'S': lcr |= 0x38; break;
    default: break;
    }
    In(port, RegLineStatus);
    In(port, RegData);
    Out(port, RegLineControl, lcr);
    Out(port, RegLineControl, static_cast<std::uint8_t>(In(port, RegLineControl) | 0x80));
    Out(port, 0, static_cast<std::uint8_t>(divisor & 0xFF));
    Out(port, 1, static_cast<std::uint8_t>(divisor >> 8));
    Out(port, RegLineControl, static_cast<std::uint8_t>(In(port, RegLineControl) & 0x7F));
    In(port, RegModemStatus);
    In(port, RegLineStatus);
    In(port, RegData);
    In(port, RegIdentify);
    Out(port, RegModemControl, 0x0B);
    SerialClearBuffers(port, 'B');
    machine::EnableInterrupts();
}

void SerialSetDTR(std::uint8_t port, bool on) {
    if (!Valid(port)) return;
    const std::uint8_t mcr = In(port, RegModemControl);
    Out(port, RegModemControl, static_cast<std::uint8_t>(on ? mcr | 1 : mcr & ~1));
}

void SerialClearBuffers(std::uint8_t port, char which) {
    if (!IsOpen(port)) return;
    SerialPort& sp = SerialPorts[port];
    const char w = static_cast<char>(std::toupper(static_cast<unsigned char>(which)));
    machine::DisableInterrupts();
    if (w == 'I' || w == 'B') {
        sp.Input.Head = sp.Input.Tail = 0;
        SetBits(sp.SerialStatus, InputEmpty);
        ClearBits(sp.SerialStatus, InputFull | InputOverrun);
        In(port, RegModemStatus);
        In(port, RegLineStatus);
        In(port, RegData);
        In(port, RegIdentify);
    }
    if (w == 'O' || w == 'B') {
        sp.Output.Head = sp.Output.Tail = 0;
        SetBits(sp.SerialStatus, OutputEmpty);
        ClearBits(sp.SerialStatus, OutputFull | OutputOverrun);
        In(port, RegIdentify);
        In(port, RegModemStatus);
        In(port, RegLineStatus);
    }
    machine::EnableInterrupts();
}

std::uint8_t SerialReadChar(std::uint8_t port) {
    if (!IsOpen(port)) return 0;
    SerialPort& sp = SerialPorts[port];
    if (sp.SerialStatus & InputEmpty) return 0;
    machine::DisableInterrupts();
    SerialRing& in = sp.Input;
    in.Tail = Advance(in.Tail, in.Size);
    const std::uint8_t byte = in.Buffer[in.Tail];
    ClearBits(sp.SerialStatus, InputFull | InputOverrun);
    if (in.Tail == in.Head) SetBits(sp.SerialStatus, InputEmpty);
    machine::EnableInterrupts();
    return byte;
}

std::uint8_t SerialReadCharWait(std::uint8_t port) {
    if (!IsOpen(port)) return 0;
    LinkSilence silence;
    LinkHeard(silence);
    while (SerialPorts[port].SerialStatus & InputEmpty)
        if (!WaitStep(port, silence)) return 0;
    return SerialReadChar(port);
}

void SerialWriteChar(std::uint8_t port, std::uint8_t byte) {
    if (!IsOpen(port)) return;
    SerialPort& sp = SerialPorts[port];
    SerialRing& out = sp.Output;
    machine::DisableInterrupts();
    if ((sp.SerialStatus & OutputFull) || out.Size == 0) {
        SetBits(sp.SerialStatus, OutputOverrun);
    } else {
        out.Head = Advance(out.Head, out.Size);
        out.Buffer[out.Head] = byte;
        if (out.Head == out.Tail) SetBits(sp.SerialStatus, OutputFull);
        ClearBits(sp.SerialStatus, OutputEmpty);
        Out(port, RegInterruptEnable,
            static_cast<std::uint8_t>(In(port, RegInterruptEnable) | TransmitInterrupt));
    }
    machine::EnableInterrupts();
}

void SerialWriteCharWait(std::uint8_t port, std::uint8_t byte) {
    if (!IsOpen(port)) return;
    LinkSilence silence;
    LinkHeard(silence);
    while (SerialPorts[port].SerialStatus & (OutputFull | OutputOverrun))
        if (!WaitStep(port, silence)) return;
    SerialWriteChar(port, byte);
}

void SerialWriteLine(std::uint8_t port, const std::string& text) {
    if (!IsOpen(port)) return;
    for (char c : text) SerialWriteCharWait(port, static_cast<std::uint8_t>(c));
    SerialWriteCharWait(port, 13);
    SerialWriteCharWait(port, 10);
}

void SerialInterrupt() {
    // Serve one cause at a time, then look at every port again from the first. The rounds
    // are counted so that a UART that never stops asking cannot hold the program here.
    for (int round = 0; round < 4096; ++round) {
        bool served = false;
        for (std::uint8_t p = 1; p <= HighestPort && !served; ++p) {
            if (!SerialPorts[p].Open) continue;
            const std::uint8_t id = In(p, RegIdentify);
            if (id & 1) continue;
            served = true;
            // The cause is in bits 1 to 3; a 16550's receive time-out (bit 3) is received data.
            const std::uint8_t cause = (id & 0x0E) == 0x0C ? 4 : id & 0x06;
            switch (cause) {
            case 6:
                In(p, RegLineStatus);
                RetriggerTransmit(p);
                break;
            case 4: ServeReceive(p); break;
            case 2: ServeTransmit(p); break;
            default: ServeModemStatus(p); break;
            }
        }
        if (!served) break;
    }
    machine::PortOut(0x20, 0x20);
}

int SerialInputCount(std::uint8_t port) {
    if (!IsOpen(port)) return 0;
    const SerialPort& sp = SerialPorts[port];
    if (sp.SerialStatus & InputEmpty) return 0;
    if (sp.SerialStatus & InputFull) return sp.Input.Size;
    return (sp.Input.Head + sp.Input.Size - sp.Input.Tail) % sp.Input.Size;
}
