// The first 8259 interrupt controller, as far as a DOS program of its day could tell it from
// the real chip: a mask, requests taken on the rising edge of an IRQ line, in-service bits
// cleared by a non-specific end of interrupt, and a routine called for each request served.
#include "machine/serial/detail/pic.h"

#include "machine/serial/ports.h"

namespace machine {

namespace {

// The mask as the BIOS leaves it: timer, keyboard and the cascade enabled.
constexpr std::uint8_t BootMask = 0xF8;

std::uint8_t Imr = BootMask;
std::uint8_t Irr = 0; // requested
std::uint8_t Isr = 0; // in service
bool InterruptsOn = true;
bool Delivering = false;
bool IrqHigh[8] = {};
InterruptVector Vectors[8] = {};

} // namespace

void DisableInterrupts() {
    InterruptsOn = false;
}

void EnableInterrupts() {
    InterruptsOn = true;
    detail::PicDeliver();
}

InterruptVector GetInterruptVector(int vector) {
    return vector >= 8 && vector <= 15 ? Vectors[vector - 8] : nullptr;
}

void SetInterruptVector(int vector, InterruptVector routine) {
    if (vector >= 8 && vector <= 15) Vectors[vector - 8] = routine;
}

namespace detail {

bool PicPort(std::uint16_t port) {
    return port == 0x20 || port == 0x21;
}

std::uint8_t PicIn(std::uint16_t port) {
    return port == 0x20 ? Irr : Imr;
}

void PicOut(std::uint16_t port, std::uint8_t value) {
    if (port == 0x20) {
        if (value == 0x20 && Isr) Isr = static_cast<std::uint8_t>(Isr & (Isr - 1)); // non-specific EOI
    } else {
        Imr = value;
    }
    PicDeliver();
}

void PicLine(int irq, bool high) {
    if (high && !IrqHigh[irq]) Irr = static_cast<std::uint8_t>(Irr | (1u << irq));
    IrqHigh[irq] = high;
}

void PicDeliver() {
    if (Delivering || !InterruptsOn) return;
    Delivering = true;
    // A routine that leaves its cause pending and acknowledges it anyway would be served for
    // ever; the rest waits for the next intake.
    for (int served = 0; served < 256; ++served) {
        int irq = -1;
        for (int n = 0; n < 8; ++n) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << n);
            if (Isr & ((bit << 1) - 1)) break; // one of equal or higher priority in service
            if ((Irr & bit) && !(Imr & bit)) {
                irq = n;
                break;
            }
        }
        if (irq < 0) break;
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
        Irr = static_cast<std::uint8_t>(Irr & ~bit);
        Isr = static_cast<std::uint8_t>(Isr | bit);
        InterruptsOn = false; // the processor enters the routine with interrupts disabled
        if (Vectors[irq])
            Vectors[irq]();
        else
            Isr = static_cast<std::uint8_t>(Isr & ~bit); // the BIOS's routine only acknowledges
        InterruptsOn = true;                             // IRET
    }
    Delivering = false;
}

void PicRelease() {
    Imr = BootMask;
    Irr = Isr = 0;
    for (bool& h : IrqHigh) h = false;
    Vectors[3] = Vectors[4] = nullptr;
    InterruptsOn = true;
}

void PicPowerOn() {
    PicRelease();
    for (InterruptVector& v : Vectors) v = nullptr;
    Delivering = false;
}

} // namespace detail

} // namespace machine
