// The held-key table beside the keystroke queue, the key names, and the ship image store.
#include <gtest/gtest.h>

#include "machine/detail/parts.h"
#include "machine/pc/input.h"
#include "machine/pc/memory.h"
#include "services/keyboard.h"
#include "services/xms.h"

namespace {

// Drives simulated key events through the installed handler and compares the held-key table with
// the keystroke queue, then checks the key names and the allocation of ship image blocks. Press
// posts an event and takes it in at once, so both table and queue are up to date when a test looks
// at them. The keyboard state outlives a test, so each one ends by releasing what it held.
struct Keyboard : ::testing::Test {
    void SetUp() override {
        machine::detail::UseVirtualTime(true);
        InstallKeyboardHandler();
        FlushKeyboard();
    }
    void TearDown() override {
        for (int m = 1; m < 128; ++m)
            if (machine::KeyHeld(static_cast<std::uint8_t>(m)))
                machine::PostKey(static_cast<std::uint8_t>(m), false);
        // The releases must be taken in while the handler is still installed, or KeyDown would
        // keep those keys held for the next test.
        machine::TakeInEvents();
        FlushKeyboard();
        RemoveKeyboardHandler();
    }
    static void Press(std::uint8_t make, bool down, bool grey = false) {
        machine::PostKey(make, down, grey);
        machine::TakeInEvents();
    }
};

} // namespace

TEST_F(Keyboard, HeldKeysAndTheirMirrorHalf) {
    Press(30, true); // A
    Press(32, true); // D
    EXPECT_EQ(KeyDown[30], 1);
    EXPECT_EQ(KeyDown[32], 1);
    EXPECT_EQ(KeyDown[30 + 0x80], 0);
    Press(30, false);
    EXPECT_EQ(KeyDown[30], 0);
    EXPECT_EQ(KeyDown[30 + 0x80], 1) << "a release sets the mirror entry";
    EXPECT_EQ(KeyDown[32], 1) << "releasing A leaves D held";
    EXPECT_EQ(LastScanCode, 30 + 0x80);
    // Both keys still reached the keystroke queue through the chained routine.
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 'd');
}

TEST_F(Keyboard, GreyKeysCountAsTheirKeypadTwins) {
    Press(72, true, true); // grey Up: E0 48
    EXPECT_EQ(KeyDown[72], 1);
    EXPECT_EQ(KeyDown[0xE0], 1) << "the prefix byte sets its own entry";
    // 0xE0 has the release bit set and would pair with 0xE0 - 0x80 = 0x60, which must stay clear.
    EXPECT_EQ(KeyDown[0x60], 0);
    EXPECT_EQ(KeyName(72), "UP");
    Press(72, false, true);
    EXPECT_EQ(KeyDown[72], 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0) << "cursor keys carry no character";
}

TEST_F(Keyboard, ShiftAloneQueuesNothingAndFlushKeepsHeldKeys) {
    Press(42, true);
    EXPECT_EQ(KeyDown[42], 1);
    EXPECT_FALSE(KeyPressed());
    Press(30, true);
    EXPECT_TRUE(KeyPressed());
    FlushKeyboard();
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(KeyDown[30], 1) << "flushing leaves the held-key table alone";
    EXPECT_EQ(KeyDown[42], 1);
    Press(30, false);
    Press(30, true);
    // Shift is still held after the flush, so scan code 30 gives 'A' here and not 'a'.
    EXPECT_EQ(ReadKey(), 'A') << "the next press after a flush counts, shifted";
}

TEST_F(Keyboard, RemovedHandlerNoLongerSeesKeys) {
    RemoveKeyboardHandler();
    Press(44, true);
    EXPECT_EQ(KeyDown[44], 0);
    EXPECT_TRUE(KeyPressed()) << "the keystroke queue works without our handler";
    // Released before the handler returns; a release it saw would set the mirror entry 44 + 0x80 =
    // 172.
    Press(44, false);
    InstallKeyboardHandler();
    Press(45, true);
    EXPECT_EQ(KeyDown[45], 1);
}

TEST(KeyNames, TableRows) {
    struct Case {
        int Scan;
        const char* Name;
    };
    for (const Case c :
         {Case{14, "BKSP"}, Case{28, "RETURN"}, Case{40, "\""}, Case{42, "SHFT(L)"}, Case{43, "\\"},
          Case{54, "SHFT(R)"}, Case{57, "SPACE"}, Case{60, ""}, Case{68, ""}, Case{69, "NUM"},
          Case{76, "CNTR"}, Case{77, "RGHT"}, Case{83, "DEL"}, Case{13, ""}, Case{84, ""}})
        EXPECT_EQ(KeyName(c.Scan), c.Name) << c.Scan;
    // Seven characters is the length of the longest names, such as SHFT(L).
    for (int s = 14; s <= 83; ++s) EXPECT_LE(KeyName(s).size(), 7u) << s;
}

TEST(ShipImageStore, NineBlocksOrTheTooLittleMemoryPath) {
    // Exactly enough for nine blocks of 307 KB, each 307 x 1024 = 314368 bytes.
    machine::XmsSetLimit(9 * 307);
    ASSERT_TRUE(AllocateShipImageBlocks());
    for (int c = 1; c <= 9; ++c) {
        EXPECT_NE(ShipImageBlocks[c], 0);
        EXPECT_EQ(machine::XmsBlockSize(ShipImageBlocks[c]), 314368u);
    }
    // Image 99 of a block fits: it ends at byte 313,799.
    std::uint8_t image[ShipImageBytes] = {1, 2, 3};
    // Clearing the record leaves the source handle 0, which in XMS means ordinary memory given by
    // address.
    XmsMoveData = {};
    XmsMoveData.Length = ShipImageBytes;
    XmsMoveData.SourceAddress = image;
    XmsMoveData.DestHandle = ShipImageBlocks[9];
    XmsMoveData.DestOffset = 99 * ShipImageBytes;
    EXPECT_EQ(XmsMove(XmsMoveData), 1);
    FreeShipImageBlocks();
    EXPECT_EQ(machine::XmsFreeKb(), 9u * 307u) << "every block given back";

    // One kilobyte short: the ninth request fails and the eight obtained are released.
    machine::XmsSetLimit(9 * 307 - 1);
    // Eight blocks take 2456 of the 2762 KB and leave 306, one less than the ninth needs.
    EXPECT_FALSE(AllocateShipImageBlocks());
    EXPECT_EQ(machine::XmsFreeKb(), 9u * 307u - 1);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(ShipImageBlocks[c], 0);
    // Nothing at all: the first request fails; releasing never-obtained handles is harmless.
    machine::XmsSetLimit(0);
    EXPECT_FALSE(AllocateShipImageBlocks());
    FreeShipImageBlocks();
    // The limit outlasts this test, so leaving it at 0 would starve later allocations.
    machine::XmsSetLimit(16384);
}
