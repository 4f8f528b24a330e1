// Shared set-up of the link tests: virtual time, COM1 with an in-memory line behind it (and
// nothing behind the others), the driver started, and a short link time-out. A test plays
// the other machine through the line's OnWrite, and types keys at set moments.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/serial/serialport.h"
#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/options.h"
#include "machine/pc/clock.h"
#include "machine/pc/input.h"
#include "machine/serial/detail/memory_line.h"
#include "machine/serial/detail/uart.h"

// Actions run when virtual time reaches a moment (microseconds since the test began).
struct Timed {
    std::uint64_t At;
    std::function<void()> Action;
};
inline std::vector<Timed> Agenda;
inline std::uint64_t AgendaStart = 0;
inline void RunAgenda(std::uint64_t now) {
    for (std::size_t i = 0; i < Agenda.size();) {
        if (now >= AgendaStart + Agenda[i].At) {
            auto action = std::move(Agenda[i].Action);
            Agenda.erase(Agenda.begin() + static_cast<std::ptrdiff_t>(i));
            action();
        } else {
            ++i;
        }
    }
}

class LinkTest : public ::testing::Test {
  protected:
    machine::detail::MemoryLine* Line = nullptr;

    void SetUp() override {
        machine::detail::UseVirtualTime(true);
        machine::detail::ResetPorts();
        auto line = std::make_unique<machine::detail::MemoryLine>();
        Line = line.get();
        machine::detail::AttachComLine(1, std::move(line));
        SerialStartup();
        machine::Options.LinkTimeoutSec = 1;
        machine::TakeInEvents();
        machine::KeyboardQueueFlush();
        Agenda.clear();
        AgendaStart = machine::TimeMicros();
        machine::AddTimeListener(RunAgenda);
    }
    void TearDown() override {
        machine::RemoveTimeListener(RunAgenda);
        Agenda.clear();
        machine::detail::ResetPorts();
        machine::Options.LinkTimeoutSec = 15;
    }
    // A keystroke `ms` milliseconds of machine time from the start of the test.
    static void KeyAt(std::uint64_t ms, std::uint8_t ch) {
        Agenda.push_back({ms * 1000, [ch] { machine::PostKeystroke(ch, 0); }});
    }
    // Bytes the other side sends `ms` milliseconds into the test (after the port's detection
    // has run: the UART test in loopback hears nothing from the line).
    void SendAt(std::uint64_t ms, const std::string& bytes) {
        Agenda.push_back({ms * 1000, [this, bytes] { Send(bytes); }});
    }
    // Bytes the other side sends, as they are.
    void Send(const std::string& bytes) {
        for (char c : bytes) Line->ToGame.push_back(static_cast<std::uint8_t>(c));
    }
    // The other side's bytes with the link's +1 coding.
    void SendCoded(std::initializer_list<int> values) {
        for (int v : values) Line->ToGame.push_back(static_cast<std::uint8_t>(v + 1));
    }
    void Open() {
        ASSERT_TRUE(SerialOpen(1, 10, 10));
        SerialSetParams(1, 9600, 8, 'N', 1);
        SerialSetDTR(1, true);
    }
    // Takes in `n` intakes' worth of arrivals without reading anything.
    static void Intakes(int n) {
        for (int i = 0; i < n; ++i) machine::TakeInAll();
    }
};
