#include "graphics/mouse.h"

#include <gtest/gtest.h>

#include "graphics/modes.h"
#include "machine/pc/input.h"

TEST(Mouse, RemoveBeforeInitDoesNothing) {
    MouseInstalled = 0;
    RemoveMouse();
    EXPECT_EQ(MouseInstalled, 0);
}

TEST(Mouse, InitReservesTheSaveAreaEveryTime) {
    SetMode(0, 320);
    SetDoubleBuffer(201);
    ASSERT_EQ(FreeVideoOffset, 32160);
    EXPECT_NE(InitMouse(), 0);
    EXPECT_EQ(MouseHidden, 1);
    EXPECT_EQ(CursorSaveOffset, 32160);
    EXPECT_EQ(FreeVideoOffset, 32202);
    EXPECT_EQ(MouseButtonCount, 2);
    // A second call keeps the driver as it is but reserves and installs again.
    EXPECT_NE(InitMouse(), 0);
    EXPECT_EQ(CursorSaveOffset, 32202);
    EXPECT_EQ(FreeVideoOffset, 32244);
    RemoveMouse();
    EXPECT_EQ(MouseInstalled, 0);
}

TEST(Mouse, HandlerHalvesTheDriversX) {
    SetMode(1, 320);
    InitMouse();
    MouseEventHandler(1, 0, 639, 17);
    EXPECT_EQ(MouseX, 319);
    EXPECT_EQ(MouseY, 17);
    // A button without movement changes only the buttons.
    MouseEventHandler(2, 1, 100, 100);
    EXPECT_EQ(MouseButtons, 1);
    EXPECT_EQ(MouseX, 319);
    EXPECT_EQ(MouseY, 17);
    // An event that arrives while the variables are being updated is dropped.
    MouseBusy = 1;
    MouseEventHandler(1, 2, 10, 10);
    EXPECT_EQ(MouseButtons, 1);
    EXPECT_EQ(MouseX, 319);
    MouseBusy = 0;
    RemoveMouse();
}

TEST(Mouse, VariablesFollowTheMachinesPointer) {
    SetMode(1, 320);
    InitMouse();
    SetMouseWindow(0, 0, 311, 239);
    machine::PostMouse(200, 150, 0);
    machine::TakeInEvents();
    EXPECT_EQ(MouseX, 200);
    EXPECT_EQ(MouseY, 150);
    machine::PostMouse(400, 300, 1); // beyond the window: held at its edge
    machine::TakeInEvents();
    EXPECT_EQ(MouseX, 311);
    EXPECT_EQ(MouseY, 239);
    EXPECT_EQ(MouseButtons, 1);
    PositionMouse(100, 50);
    EXPECT_EQ(MouseX, 100);
    EXPECT_EQ(MouseY, 50);
    EXPECT_EQ(machine::MouseRead().X, 100);
    EXPECT_EQ(machine::MouseRead().Y, 50);
    RemoveMouse();
    machine::PostMouse(10, 10, 0);
    machine::TakeInEvents();
    EXPECT_EQ(MouseX, 100); // no handler any more
}
