// The four 8250/16450 UARTs at the COM addresses, as far as a DOS program of its day could
// tell them from the real chips; their IRQ lines go to the interrupt controller (pic.cpp),
// and the port addresses of both are told apart here. The line behind a port is a host
// connection (comline.h); bytes from it reach the receive register one per intake, as they
// would have trickled in over the wire, so a program that stops reading loses bytes exactly
// where it would have lost them on a PC.
//
// The transmitter is as fast as the host connection: a byte written to the transmit
// register is handed on at once and the register is empty again.
#include "machine/serial/detail/uart.h"

#include <deque>
#include <memory>
#include <vector>

#include "machine/options.h"
#include "machine/serial/detail/pic.h"
#include "machine/serial/ports.h"

namespace machine {

namespace {

constexpr std::uint16_t Bases[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int Irqs[5] = {0, 4, 3, 4, 3};

// Register bits.
constexpr std::uint8_t LcrDlab = 0x80;
constexpr std::uint8_t McrDtr = 0x01, McrRts = 0x02, McrOut1 = 0x04, McrOut2 = 0x08, McrLoop = 0x10;
constexpr std::uint8_t LsrDataReady = 0x01, LsrOverrun = 0x02, LsrErrors = 0x1E;
constexpr std::uint8_t LsrTransmitterIdle = 0x60; // THR empty and transmitter empty
constexpr std::uint8_t IerReceive = 0x01, IerTransmit = 0x02, IerLine = 0x04, IerModem = 0x08;

// What the host connection may hold for a port before the wire is "full": far beyond any
// burst the game sends, small enough that a peer flooding a port that nobody reads costs
// nothing.
constexpr std::size_t PendingLimit = 65536;

struct Format {
    std::uint32_t Baud = 0;
    int DataBits = 0;
    char Parity = 0;
    int StopBits = 0;
    bool operator==(const Format&) const = default;
};

struct Uart {
    std::unique_ptr<detail::ComLine> Line; // nullptr: no UART at this address
    std::deque<std::uint8_t> Pending;      // arrived, not yet in the receive register
    std::uint8_t Rbr = 0;
    std::uint8_t Ier = 0;
    std::uint8_t Lcr = 0x03;
    std::uint8_t Mcr = 0;
    std::uint8_t Lsr = LsrTransmitterIdle;
    std::uint8_t Msr = 0;
    std::uint8_t Scr = 0;
    std::uint8_t Dll = 12; // 9600 baud
    std::uint8_t Dlm = 0;
    bool ThrePending = false;
    Format Applied; // what the line was last told
    bool ControlDtr = false, ControlRts = false, ControlKnown = false;
};

Uart Uarts[5];
std::uint64_t Arrivals = 0; // bytes and line changes taken in, for the waits

void ResetUart(Uart& u) {
    u.Pending.clear();
    u.Rbr = 0;
    u.Ier = 0;
    u.Lcr = 0x03;
    u.Mcr = 0;
    u.Lsr = LsrTransmitterIdle;
    u.Msr = 0;
    u.Scr = 0;
    u.Dll = 12;
    u.Dlm = 0;
    u.ThrePending = false;
    u.Applied = Format{};
    u.ControlKnown = false;
}

// The modem status register shows the lines as they stand, with no change to report.
void PowerOn(Uart& u) {
    if (u.Line) u.Msr = static_cast<std::uint8_t>(u.Line->Status() & 0xF0);
}

// The identification register: the highest cause pending, 1 for none.
std::uint8_t Identify(const Uart& u) {
    if ((u.Ier & IerLine) && (u.Lsr & LsrErrors)) return 6;
    if ((u.Ier & IerReceive) && (u.Lsr & LsrDataReady)) return 4;
    if ((u.Ier & IerTransmit) && u.ThrePending) return 2;
    if ((u.Ier & IerModem) && (u.Msr & 0x0F)) return 0;
    return 1;
}

// The UART's interrupt output reaches the bus only through OUT2, and never in loopback.
bool Requesting(const Uart& u) {
    return u.Line && (u.Mcr & McrOut2) && !(u.Mcr & McrLoop) && Identify(u) != 1;
}

// The two IRQ lines the COM ports share, as their UARTs drive them now.
void Update() {
    for (int irq : {3, 4}) {
        bool high = false;
        for (int p = 1; p <= 4; ++p)
            if (Irqs[p] == irq && Requesting(Uarts[p])) high = true;
        detail::PicLine(irq, high);
    }
    detail::PicDeliver();
}

void TellControl(Uart& u) {
    if (!u.Line) return;
    // In loopback the outputs are held inactive; the far end sees DTR and RTS drop.
    const bool loop = (u.Mcr & McrLoop) != 0;
    const bool dtr = !loop && (u.Mcr & McrDtr);
    const bool rts = !loop && (u.Mcr & McrRts);
    if (u.ControlKnown && dtr == u.ControlDtr && rts == u.ControlRts) return;
    u.ControlKnown = true;
    u.ControlDtr = dtr;
    u.ControlRts = rts;
    u.Line->SetControl(dtr, rts);
}

void TellFormat(Uart& u) {
    if (!u.Line || (u.Lcr & LcrDlab)) return;
    const unsigned divisor = u.Dll | (u.Dlm << 8);
    Format f;
    f.Baud = 115200u / (divisor ? divisor : 65536u);
    f.DataBits = (u.Lcr & 3) + 5;
    f.StopBits = (u.Lcr & 4) ? 2 : 1;
    if (!(u.Lcr & 0x08))
        f.Parity = 'N';
    else if (u.Lcr & 0x20)
        f.Parity = (u.Lcr & 0x10) ? 'S' : 'M';
    else
        f.Parity = (u.Lcr & 0x10) ? 'E' : 'O';
    if (f == u.Applied) return;
    u.Applied = f;
    u.Line->SetFormat(f.Baud, f.DataBits, f.Parity, f.StopBits);
}

// The modem status lines: from the line, or in loopback from the UART's own outputs.
void RefreshModemStatus(Uart& u) {
    std::uint8_t lines = 0;
    if (u.Mcr & McrLoop) {
        if (u.Mcr & McrRts) lines |= detail::LineCts;
        if (u.Mcr & McrDtr) lines |= detail::LineDsr;
        if (u.Mcr & McrOut1) lines |= detail::LineRi;
        if (u.Mcr & McrOut2) lines |= detail::LineDcd;
    } else if (u.Line) {
        lines = static_cast<std::uint8_t>(u.Line->Status() & 0xF0);
    }
    const std::uint8_t old = static_cast<std::uint8_t>(u.Msr & 0xF0);
    const std::uint8_t changed = static_cast<std::uint8_t>(lines ^ old);
    if (!changed) return;
    std::uint8_t delta = static_cast<std::uint8_t>(u.Msr & 0x0F);
    if (changed & detail::LineCts) delta |= 0x01;
    if (changed & detail::LineDsr) delta |= 0x02;
    if ((old & detail::LineRi) && !(lines & detail::LineRi)) delta |= 0x04; // trailing edge of RI
    if (changed & detail::LineDcd) delta |= 0x08;
    u.Msr = static_cast<std::uint8_t>(lines | delta);
    ++Arrivals;
}

void ReceiveByte(Uart& u, std::uint8_t byte) {
    if (u.Lsr & LsrDataReady) u.Lsr |= LsrOverrun; // the unread byte is lost
    u.Rbr = byte;
    u.Lsr |= LsrDataReady;
    ++Arrivals;
}

void Transmit(Uart& u, std::uint8_t byte) {
    if (u.Mcr & McrLoop)
        ReceiveByte(u, byte);
    else
        u.Line->Write(byte);
    u.ThrePending = true; // the holding register is empty again at once
}

// The UART at `port` and the register offset; 0 when the address is none of theirs.
int UartAt(std::uint16_t port, int& reg) {
    for (int p = 1; p <= 4; ++p)
        if (port >= Bases[p] && port < Bases[p] + 8) {
            reg = port - Bases[p];
            return p;
        }
    return 0;
}

std::uint8_t UartIn(Uart& u, int reg) {
    switch (reg) {
    case 0:
        if (u.Lcr & LcrDlab) return u.Dll;
        u.Lsr = static_cast<std::uint8_t>(u.Lsr & ~LsrDataReady);
        return u.Rbr;
    case 1: return (u.Lcr & LcrDlab) ? u.Dlm : u.Ier;
    case 2: {
        const std::uint8_t id = Identify(u);
        if (id == 2) u.ThrePending = false; // reading the cause clears a transmitter interrupt
        return id;
    }
    case 3: return u.Lcr;
    case 4: return u.Mcr;
    case 5: {
        const std::uint8_t v = static_cast<std::uint8_t>(u.Lsr | LsrTransmitterIdle);
        u.Lsr = static_cast<std::uint8_t>(u.Lsr & ~LsrErrors);
        return v;
    }
    case 6: {
        RefreshModemStatus(u);
        const std::uint8_t v = u.Msr;
        u.Msr = static_cast<std::uint8_t>(u.Msr & 0xF0);
        return v;
    }
    default: return u.Scr;
    }
}

void UartOut(Uart& u, int reg, std::uint8_t value) {
    switch (reg) {
    case 0:
        if (u.Lcr & LcrDlab)
            u.Dll = value;
        else
            Transmit(u, value);
        break;
    case 1:
        if (u.Lcr & LcrDlab) {
            u.Dlm = value;
        } else {
            // Enabling the transmitter interrupt with the holding register empty raises it.
            if (!(u.Ier & IerTransmit) && (value & IerTransmit)) u.ThrePending = true;
            u.Ier = static_cast<std::uint8_t>(value & 0x0F);
        }
        break;
    case 3:
        u.Lcr = value;
        TellFormat(u);
        break;
    case 4:
        u.Mcr = static_cast<std::uint8_t>(value & 0x1F);
        TellControl(u);
        RefreshModemStatus(u);
        break;
    case 7: u.Scr = value; break;
    default: break; // FIFO control (a 16450 has none), the status registers
    }
}

} // namespace

std::uint8_t PortIn(std::uint16_t port) {
    if (detail::PicPort(port)) return detail::PicIn(port);
    int reg = 0;
    const int p = UartAt(port, reg);
    if (p == 0 || !Uarts[p].Line) return 0xFF; // nothing answers at an empty address
    const std::uint8_t v = UartIn(Uarts[p], reg);
    Update();
    return v;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
    if (detail::PicPort(port)) {
        detail::PicOut(port, value);
        return;
    }
    int reg = 0;
    const int p = UartAt(port, reg);
    if (p == 0 || !Uarts[p].Line) return;
    UartOut(Uarts[p], reg, value);
    Update();
}

bool ComPortConfigured(int port) {
    return port >= 1 && port <= 4 && (!Options.Com[port].empty() || Uarts[port].Line);
}

std::string ComPortDescription(int port) {
    if (port < 1 || port > 4) return {};
    if (Uarts[port].Line) return Uarts[port].Line->Describe();
    return Options.Com[port];
}

std::uint64_t ComPortSignsOfLife(int port) {
    if (port < 1 || port > 4 || !Uarts[port].Line) return 0;
    return Uarts[port].Line->SignsOfLife();
}

void ReleaseComPorts() {
    for (int p = 1; p <= 4; ++p) {
        Uart& u = Uarts[p];
        if (!u.Line) continue;
        u.Ier = 0;
        u.Mcr = 0;
        TellControl(u);
        u.Line.reset();
        ResetUart(u);
    }
    detail::PicRelease();
}

namespace detail {

bool OpenComLines(std::string& error) {
    for (int p = 1; p <= 4; ++p) {
        const std::string& setting = Options.Com[p];
        if (setting.empty()) continue;
        std::string why;
        std::unique_ptr<ComLine> line = MakeComLine(p, setting, why);
        if (!line) {
            error = "COM" + std::to_string(p) + " (" + setting + "): " + why;
            return false;
        }
        ResetUart(Uarts[p]);
        Uarts[p].Line = std::move(line);
        PowerOn(Uarts[p]);
    }
    return true;
}

void ComIntake() {
    bool any = false;
    for (int p = 1; p <= 4; ++p) {
        Uart& u = Uarts[p];
        if (!u.Line) continue;
        any = true;
        static std::vector<std::uint8_t> in;
        in.clear();
        u.Line->Poll(in);
        for (std::uint8_t b : in) {
            if (u.Pending.size() >= PendingLimit) break; // the wire overflows; the rest is lost
            u.Pending.push_back(b);
        }
        RefreshModemStatus(u);
        if (u.Mcr & McrLoop) {
            u.Pending.clear(); // loopback disconnects the serial input
        } else if (!u.Pending.empty()) {
            ReceiveByte(u, u.Pending.front());
            u.Pending.pop_front();
        }
    }
    if (any) Update();
}

std::uint64_t ComArrivals() {
    return Arrivals;
}

bool ComBytesInHand() {
    for (int p = 1; p <= 4; ++p)
        if (Uarts[p].Line && !Uarts[p].Pending.empty()) return true;
    return false;
}

int ComWaitDescriptors(int (&fds)[4]) {
    int n = 0;
    for (int p = 1; p <= 4; ++p) {
        if (!Uarts[p].Line) continue;
        const int fd = Uarts[p].Line->WaitDescriptor();
        if (fd >= 0) fds[n++] = fd;
    }
    return n;
}

void AttachComLine(int port, std::unique_ptr<ComLine> line) {
    if (port < 1 || port > 4) return;
    ResetUart(Uarts[port]);
    Uarts[port].Line = std::move(line);
    PowerOn(Uarts[port]);
    Update();
}

void ResetPorts() {
    for (int p = 1; p <= 4; ++p) {
        Uarts[p].Line.reset();
        ResetUart(Uarts[p]);
    }
    PicPowerOn();
}

} // namespace detail

} // namespace machine
