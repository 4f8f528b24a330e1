// The UARTs and the interrupt controller under the serial driver: what a program sees at the
// COM addresses with a line behind them or nothing, and when its interrupt routine runs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/pc/clock.h"
#include "machine/serial/detail/memory_line.h"
#include "machine/serial/detail/uart.h"
#include "machine/serial/ports.h"

using namespace machine;

namespace {

constexpr std::uint16_t Com1 = 0x3F8;
constexpr std::uint16_t Com2 = 0x2F8;

std::vector<std::uint8_t> Served; // identification values seen by the routine below
int Calls = 0;

// A minimal interrupt routine for COM1: reads the cause, serves received data, acknowledges.
void Routine() {
    ++Calls;
    for (;;) {
        const std::uint8_t id = PortIn(Com1 + 2);
        if (id & 1) break;
        Served.push_back(id);
        if (id == 4) Served.push_back(PortIn(Com1));
        if (id == 6) PortIn(Com1 + 5);
        if (id == 0) PortIn(Com1 + 6);
    }
    PortOut(0x20, 0x20);
}

struct Uart : ::testing::Test {
    detail::MemoryLine* Line = nullptr;
    void SetUp() override {
        detail::UseVirtualTime(true);
        detail::ResetPorts();
        auto line = std::make_unique<detail::MemoryLine>();
        Line = line.get();
        detail::AttachComLine(1, std::move(line));
        Served.clear();
        Calls = 0;
    }
    void TearDown() override { detail::ResetPorts(); }
    // The routine on IRQ 4, unmasked, with receive interrupts on and OUT2 up.
    void InstallRoutine(std::uint8_t ier = 0x01) {
        SetInterruptVector(0x0C, Routine);
        PortOut(0x21, static_cast<std::uint8_t>(PortIn(0x21) & ~0x10));
        PortOut(Com1 + 1, ier);
        PortOut(Com1 + 4, 0x0B);
    }
};

} // namespace

TEST_F(Uart, NothingAnswersAtAnAbsentPort) {
    for (int reg = 0; reg < 8; ++reg) EXPECT_EQ(PortIn(static_cast<std::uint16_t>(Com2 + reg)), 0xFF);
    // The loopback test a driver runs fails there.
    PortOut(Com2 + 4, 0x10);
    PortOut(Com2, 0x0F);
    EXPECT_NE(PortIn(Com2), 0x0F);
    EXPECT_FALSE(ComPortConfigured(2));
    EXPECT_TRUE(ComPortConfigured(1));
}

TEST_F(Uart, LoopbackEchoesAndKeepsTheLineOut) {
    PortOut(Com1 + 4, 0x10 | 0x03); // loopback with DTR and RTS
    EXPECT_FALSE(Line->Dtr);        // the far end sees the outputs held inactive
    PortOut(Com1, 0xF1);
    EXPECT_EQ(PortIn(Com1 + 5) & 1, 1); // data ready
    EXPECT_EQ(PortIn(Com1), 0xF1);
    EXPECT_TRUE(Line->FromGame.empty());
    // DTR and RTS come back as DSR and CTS.
    EXPECT_EQ(PortIn(Com1 + 6) & 0x30, 0x30);
    Line->ToGame.push_back(0x55); // the serial input is disconnected
    TakeInAll();
    EXPECT_EQ(PortIn(Com1 + 5) & 1, 0);
    PortOut(Com1 + 4, 0x03);
    EXPECT_TRUE(Line->Dtr);
    EXPECT_TRUE(Line->Rts);
}

TEST_F(Uart, DivisorAndLineControlSetTheLineFormat) {
    struct Case {
        std::uint16_t Divisor;
        std::uint8_t Lcr;
        std::uint32_t Baud;
        int Data;
        char Parity;
        int Stop;
    };
    for (const Case c :
         {Case{12, 0x03, 9600, 8, 'N', 1}, Case{96, 0x1A, 1200, 7, 'E', 1}, Case{1, 0x0F, 115200, 8, 'O', 2},
          Case{2304, 0x28 | 0x03, 50, 8, 'M', 1}, Case{6, 0x38, 19200, 5, 'S', 1}}) {
        PortOut(Com1 + 3, 0x80);
        PortOut(Com1, static_cast<std::uint8_t>(c.Divisor & 0xFF));
        PortOut(Com1 + 1, static_cast<std::uint8_t>(c.Divisor >> 8));
        EXPECT_EQ(PortIn(Com1) | PortIn(Com1 + 1) << 8, c.Divisor);
        PortOut(Com1 + 3, c.Lcr);
        EXPECT_EQ(Line->Baud, c.Baud);
        EXPECT_EQ(Line->DataBits, c.Data);
        EXPECT_EQ(Line->Parity, c.Parity);
        EXPECT_EQ(Line->StopBits, c.Stop);
    }
}

TEST_F(Uart, OneReceivedByteAndOneInterruptPerIntake) {
    InstallRoutine();
    Line->ToGame = {1, 2, 3};
    TakeInAll();
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{4, 1}));
    TakeInAll();
    TakeInAll();
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{4, 1, 4, 2, 4, 3}));
    EXPECT_EQ(Calls, 3);
}

TEST_F(Uart, AnUnreadByteIsOverrunByTheNext) {
    Line->ToGame = {1, 2};
    TakeInAll();
    TakeInAll();
    const std::uint8_t lsr = PortIn(Com1 + 5);
    EXPECT_EQ(lsr & 0x03, 0x03); // data ready and overrun
    EXPECT_EQ(PortIn(Com1 + 5) & 0x02, 0);
    EXPECT_EQ(PortIn(Com1), 2);
}

TEST_F(Uart, MaskCliAndEndOfInterruptHoldTheRoutineBack) {
    InstallRoutine();
    PortOut(0x21, static_cast<std::uint8_t>(PortIn(0x21) | 0x10)); // masked
    Line->ToGame = {7};
    TakeInAll();
    EXPECT_EQ(Calls, 0);
    DisableInterrupts();
    PortOut(0x21, static_cast<std::uint8_t>(PortIn(0x21) & ~0x10));
    EXPECT_EQ(Calls, 0);
    EnableInterrupts(); // STI delivers what waits
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{4, 7}));

    // Without OUT2 the UART's request never reaches the controller.
    PortOut(Com1 + 4, 0x03);
    Line->ToGame = {8};
    TakeInAll();
    EXPECT_EQ(Calls, 1);
}

TEST_F(Uart, TransmitterInterruptOnEnableAndAfterEachByte) {
    InstallRoutine(0x00);
    PortOut(Com1 + 1, 0x02); // enabling it with the holding register empty raises it
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{2}));
    PortOut(Com1, 'x');
    EXPECT_EQ(Line->FromGame, (std::vector<std::uint8_t>{'x'}));
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{2, 2}));
    EXPECT_EQ(PortIn(Com1 + 5) & 0x60, 0x60);
}

TEST_F(Uart, ModemStatusChangesAreReported) {
    InstallRoutine(0x08);
    EXPECT_TRUE(Served.empty());                     // the lines as they stood at power-on are no change
    Line->Lines = detail::LineCts | detail::LineDsr; // carrier drops
    TakeInAll();
    EXPECT_EQ(Served, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(PortIn(Com1 + 6), detail::LineCts | detail::LineDsr);
}

TEST_F(Uart, ReleaseDropsTheLinesAndMasksTheIrq) {
    // A line that tells what it last heard even after the machine has let go of it.
    struct Telling : detail::MemoryLine {
        bool* Dtr;
        explicit Telling(bool* dtr) : Dtr(dtr) {}
        void SetControl(bool dtr, bool rts) override {
            MemoryLine::SetControl(dtr, rts);
            *Dtr = dtr;
        }
    };
    bool dtr = false;
    detail::AttachComLine(1, std::make_unique<Telling>(&dtr));
    InstallRoutine();
    EXPECT_TRUE(dtr);
    ReleaseComPorts();
    EXPECT_FALSE(dtr);
    EXPECT_EQ(PortIn(Com1), 0xFF); // the port is gone
    EXPECT_EQ(PortIn(0x21) & 0x18, 0x18);
    EXPECT_EQ(GetInterruptVector(0x0C), nullptr);
    ReleaseComPorts(); // safe twice
}

TEST_F(Uart, WaitForComInputReturnsOnArrivalOrDeadline) {
    const std::uint64_t t0 = TimeMicros();
    WaitForComInput(t0 + 50000);
    EXPECT_GE(TimeMicros(), t0 + 50000);
    Line->ToGame = {9};
    const std::uint64_t t1 = TimeMicros();
    WaitForComInput(t1 + 1000000);
    EXPECT_LT(TimeMicros(), t1 + 1000000);
    EXPECT_EQ(PortIn(Com1), 9);
}
