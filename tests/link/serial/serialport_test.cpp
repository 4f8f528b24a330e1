// The serial port driver over the UART: detection, the line settings, the rings and their
// status bits, and the interrupt routine's sending and receiving.
#include <gtest/gtest.h>

#include "link/serial/serialport.h"
#include "link_fixture.h"
#include "machine/serial/ports.h"

namespace {

// Reads the rate divisor back from the UART itself. While bit 7 of the line control register (base
// + 3) is set, base and base + 1 hold the low and high byte of the divisor instead of the data and
// interrupt enable registers.
std::uint16_t DivisorOf(std::uint16_t base) {
    const std::uint8_t lcr = machine::PortIn(base + 3);
    machine::PortOut(base + 3, static_cast<std::uint8_t>(lcr | 0x80));
    const std::uint16_t d =
        static_cast<std::uint16_t>(machine::PortIn(base) | machine::PortIn(base + 1) << 8);
    // Putting the old value back matters: with bit 7 left set, the next access to base would reach
    // the divisor and not the data register.
    machine::PortOut(base + 3, lcr);
    return d;
}

} // namespace

TEST_F(LinkTest, DetectionOpensOnceAndTakesItsWait) {
    EXPECT_FALSE(SerialDetect(2)); // no UART there
    EXPECT_FALSE(SerialOpen(2, 10, 10));
    EXPECT_FALSE(SerialOpen(0, 10, 10));
    // 0 and 5 lie just outside COM1 to COM4.
    EXPECT_FALSE(SerialOpen(5, 10, 10));
    const std::uint64_t t0 = machine::TimeMicros();
    EXPECT_TRUE(SerialOpen(1, 10, 10));
    // Two BIOS waits of 20 units of 65,536 microseconds, on the machine's clock.
    EXPECT_GE(machine::TimeMicros() - t0, 2u * 20u * 65536u);
    // False here does not mean that there is no port: it stays open, as the next line checks.
    EXPECT_FALSE(SerialOpen(1, 10, 10)); // the second game finds it open
    EXPECT_TRUE(SerialPorts[1].Open);
    // IRQ 4 arrives at vector 8 + 4 = 0x0C, and a clear bit 4 in the mask register at 0x21 lets it
    // through.
    EXPECT_EQ(machine::GetInterruptVector(0x0C), SerialInterrupt);
    EXPECT_EQ(machine::PortIn(0x21) & 0x10, 0); // IRQ 4 unmasked
}

// The divisor is 115200 over the rate: 9600 gives 12, and 7000 gives 16.46, which becomes 16. At
// the ends it is held: 30 would need 3840 but gets 2304, the divisor of 50, and 200000 would need
// less than 1 but gets 1.
TEST_F(LinkTest, BaudRatesBecomeDivisorsWithClamps) {
    ASSERT_TRUE(SerialOpen(1, 10, 10));
    struct Case {
        std::uint32_t Baud;
        std::uint16_t Divisor;
    };
    for (const Case c : {Case{30, 2304}, Case{50, 2304}, Case{1200, 96}, Case{2400, 48}, Case{4800, 24},
                         Case{9600, 12}, Case{19200, 6}, Case{7000, 16}, Case{115200, 1}, Case{200000, 1}}) {
        SerialSetParams(1, c.Baud, 8, 'N', 1);
        EXPECT_EQ(DivisorOf(0x3F8), c.Divisor) << c.Baud;
    }
    // On a PC, OUT2 connects the UART's interrupt to the interrupt controller; without it the
    // routine would not be called.
    EXPECT_EQ(machine::PortIn(0x3F8 + 4), 0x0B); // DTR, RTS and OUT2
}

TEST_F(LinkTest, LineSettingsAsTheLineSeesThem) {
    ASSERT_TRUE(SerialOpen(1, 10, 10));
    struct Case {
        std::uint8_t Data;
        char Parity;
        std::uint8_t Stop;
        int WantData;
        char WantParity;
        int WantStop;
    };
    // Parity letters count in either case. The last two rows hold values that cannot be used: 9 or
    // 4 data bits become 8, parity x becomes N and 3 stop bits become 1.
    for (const Case c : {Case{8, 'N', 1, 8, 'N', 1}, Case{7, 'e', 1, 7, 'E', 1}, Case{7, 'E', 2, 7, 'E', 2},
                         Case{5, 'o', 1, 5, 'O', 1}, Case{8, 'm', 1, 8, 'M', 1}, Case{6, 'S', 1, 6, 'S', 1},
                         Case{9, 'n', 1, 8, 'N', 1}, Case{4, 'x', 3, 8, 'N', 1}}) {
        SerialSetParams(1, 19200, c.Data, c.Parity, c.Stop);
        EXPECT_EQ(Line->Baud, 19200u);
        EXPECT_EQ(Line->DataBits, c.WantData) << int(c.Data) << c.Parity;
        EXPECT_EQ(Line->Parity, c.WantParity) << int(c.Data) << c.Parity;
        EXPECT_EQ(Line->StopBits, c.WantStop) << int(c.Data) << c.Parity;
    }
    SerialSetDTR(1, false);
    EXPECT_FALSE(Line->Dtr);
    SerialSetDTR(1, true);
    EXPECT_TRUE(Line->Dtr);
}

TEST_F(LinkTest, AFullInputRingDropsWhatArrivesAndSaysSo) {
    Open();
    for (int b = 1; b <= 12; ++b) Line->ToGame.push_back(static_cast<std::uint8_t>(b));
    Intakes(12);
    // Taken before the reads below, because the first of them already clears the full and overrun
    // bits.
    const std::uint8_t st = SerialPorts[1].SerialStatus;
    EXPECT_EQ(st & (InputEmpty | InputFull | InputOverrun), InputFull | InputOverrun);
    EXPECT_EQ(SerialInputCount(1), 10);
    for (int b = 1; b <= 10; ++b) {
        EXPECT_EQ(SerialReadChar(1), b);
        // A read clears full and overrun.
        EXPECT_EQ(SerialPorts[1].SerialStatus & (InputFull | InputOverrun), 0);
    }
    EXPECT_TRUE(SerialPorts[1].SerialStatus & InputEmpty);
    EXPECT_EQ(SerialReadChar(1), 0); // bytes 11 and 12 were dropped
}

// SerialReadChar returns 0 for a received 0 and for an empty ring alike. Only InputEmpty tells
// them apart, and it has to be looked at before the read, which takes the last byte and sets it
// again.
TEST_F(LinkTest, AReceivedZeroLooksLikeNothing) {
    Open();
    Line->ToGame = {0};
    Intakes(1);
    EXPECT_FALSE(SerialPorts[1].SerialStatus & InputEmpty);
    EXPECT_EQ(SerialReadChar(1), 0);
    EXPECT_TRUE(SerialPorts[1].SerialStatus & InputEmpty);
}

TEST_F(LinkTest, AFullOutputRingDropsTheEleventhByte) {
    Open();
    machine::PortOut(0x21, static_cast<std::uint8_t>(machine::PortIn(0x21) | 0x10)); // the routine held off
    for (int b = 1; b <= 11; ++b) SerialWriteChar(1, static_cast<std::uint8_t>(b));
    EXPECT_EQ(SerialPorts[1].SerialStatus & (OutputEmpty | OutputFull | OutputOverrun),
              OutputFull | OutputOverrun);
    EXPECT_TRUE(Line->FromGame.empty());
    // Clears bit 4 alone, so the other interrupts keep their masks. The routine then sends the
    // whole ring at once, in order, and the full and overrun bits go with it.
    machine::PortOut(0x21, static_cast<std::uint8_t>(machine::PortIn(0x21) & ~0x10));
    EXPECT_EQ(Line->FromGame, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(SerialPorts[1].SerialStatus & (OutputEmpty | OutputFull | OutputOverrun), OutputEmpty);
}

TEST_F(LinkTest, AWaitingWriteWaitsForTheRoutineToSend) {
    Open();
    machine::PortOut(0x21, static_cast<std::uint8_t>(machine::PortIn(0x21) | 0x10));
    for (int b = 1; b <= 10; ++b) SerialWriteChar(1, static_cast<std::uint8_t>(b));
    const std::uint64_t t0 = machine::TimeMicros();
    // Agenda times count from AgendaStart, so this falls 300 ms after t0. Until then the ring
    // stays full and byte 11 has no room.
    Agenda.push_back({t0 - AgendaStart + 300000, [] {
                          machine::PortOut(0x21, static_cast<std::uint8_t>(machine::PortIn(0x21) & ~0x10));
                      }});
    SerialWriteCharWait(1, 11);
    EXPECT_GE(machine::TimeMicros() - t0, 300000u);
    EXPECT_EQ(SerialWaits, LinkOutcome::Done);
    EXPECT_EQ(Line->FromGame.size(), 11u);
    EXPECT_EQ(Line->FromGame.back(), 11);
}

TEST_F(LinkTest, ClearBuffersTakesEitherCase) {
    Open();
    Line->ToGame = {5, 6};
    Intakes(2);
    SerialClearBuffers(1, 'b');
    // The whole status is compared, so a full or overrun bit left behind would fail too.
    EXPECT_EQ(SerialPorts[1].SerialStatus, InputEmpty | OutputEmpty);
    EXPECT_EQ(SerialReadChar(1), 0);
    Line->ToGame = {7};
    Intakes(1);
    SerialClearBuffers(1, 'o'); // the input stays
    EXPECT_EQ(SerialReadChar(1), 7);
}

// The 0 alone does not show a failed read, so SerialWaits is checked for the reason. The second
// read is timed on the real clock.
TEST_F(LinkTest, AWaitingReadGivesUpOnSilence) {
    Open();
    EXPECT_EQ(SerialReadCharWait(1), 0);
    EXPECT_EQ(SerialWaits, LinkOutcome::Lost); // the silence, not the player's Esc
    // Once given up, the next waits return at once.
    const std::uint64_t t0 = machine::RealTimeMicros();
    EXPECT_EQ(SerialReadCharWait(1), 0);
    EXPECT_LT(machine::RealTimeMicros() - t0, 100000u);
}

// Port 1 has a UART but is not opened here, port 2 has none, and 0 and 5 are no ports at all. The
// waiting calls have to return as well, not wait for a line that will never move.
TEST_F(LinkTest, APortNotOpenDoesNothing) {
    for (std::uint8_t p : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{5}}) {
        SerialWriteChar(p, 1);
        SerialWriteCharWait(p, 1);
        SerialWriteLine(p, "AT");
        EXPECT_EQ(SerialReadChar(p), 0);
        EXPECT_EQ(SerialReadCharWait(p), 0);
    }
    EXPECT_TRUE(Line->FromGame.empty());
}
