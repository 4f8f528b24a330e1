// Shared set-up of the front-end tests: a headless machine in the 320 x 240 mode, the keyboard
// handler in place, and a scratch folder as the current directory for settings files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "frontend/screens/menus.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/pc/input.h"
#include "machine/pc/video.h"
#include "services/keyboard.h"

inline void KeepRunning() {
    machine::SetCloseHandler(KeepRunning);
}

// Characters still to be typed; fed into the keystroke queue as time passes, a few at a time,
// so that a long text is not lost to the queue's small size.
inline std::string TypeAhead;
inline void FeedTypeAhead(std::uint64_t) {
    while (!TypeAhead.empty() && machine::KeyboardQueueCount() < 8) {
        machine::PostKeystroke(static_cast<std::uint8_t>(TypeAhead[0]), 0);
        TypeAhead.erase(0, 1);
        machine::TakeInEvents();
    }
}

class FrontendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const bool started = [] {
            machine::Options.Headless = true;
            const bool ok = machine::MachineStart();
            InstallKeyboardHandler();
            // Headless without a script, the machine asks to close at once; the tests keep
            // the program running by answering every such request with nothing.
            machine::SetCloseHandler(KeepRunning);
            machine::AddTimeListener(FeedTypeAhead);
            return ok;
        }();
        ASSERT_TRUE(started);
        SetMode(1, 320);
        SetDoubleBuffer(241);
        SetStartAddress(0, 0);
        SetClipRect(0, 0, 80, 240);
        Previous = std::filesystem::current_path();
        Folder = std::filesystem::temp_directory_path() /
                 ("drell_fe_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        std::filesystem::current_path(Folder);
        TypeAhead.clear();
        machine::TakeInEvents();
        FlushKeyboard();
    }
    void TearDown() override {
        std::filesystem::current_path(Previous);
        std::filesystem::remove_all(Folder);
    }

    static void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Queues typed characters for the next ReadKey calls.
    static void Type(const std::string& text) {
        TypeAhead += text;
        FeedTypeAhead(0);
    }

    std::filesystem::path Previous, Folder;
};
