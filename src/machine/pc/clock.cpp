#include "machine/pc/clock.h"

#include <chrono>
#include <thread>

#ifdef __EMSCRIPTEN__
#include "machine/web/page.h"
#endif

#include "machine/machine.h"
#include "machine/pc/audio.h"

namespace machine {

namespace {

bool IsVirtual = false;
bool FeedsCard = false; // headless in real time: the virtual card and listeners follow the clock
std::uint64_t VirtualNanos = 0;
const auto RealStart = std::chrono::steady_clock::now();

TimeListener Listeners[8] = {};

} // namespace

namespace detail {

void UseVirtualTime(bool on) {
    IsVirtual = on;
}

std::uint64_t TimeNanos() {
    if (IsVirtual) return VirtualNanos;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - RealStart)
            .count());
}

void UseRealTimeHeadless(bool on) {
    FeedsCard = on;
}

namespace {

void TellListeners(std::uint64_t nanos) {
    AudioAdvanceVirtualTime(nanos);
    for (TimeListener l : Listeners)
        if (l) l(nanos / 1000);
}

} // namespace

void AdvanceVirtualTo(std::uint64_t nanos) {
    if (!IsVirtual || nanos <= VirtualNanos) return;
    VirtualNanos = nanos;
    TellListeners(nanos);
}

void SleepUntil(std::uint64_t nanos) {
    if (IsVirtual) {
        AdvanceVirtualTo(nanos);
        return;
    }
    // Sleep most of the way, then spin the last stretch: the OS wakes us late by up to a
    // millisecond, and a retrace that comes late is a frame that stutters.
    for (;;) {
        const std::uint64_t now = TimeNanos();
        if (now >= nanos) {
            if (FeedsCard && now > VirtualNanos) {
                VirtualNanos = now;
                TellListeners(now);
            }
            return;
        }
        const std::uint64_t left = nanos - now;
#ifdef __EMSCRIPTEN__
        web::WaitUntil(nanos); // in a page the wait is the page's turn
        continue;
#endif
        if (left > 1500000)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left - 1000000));
        else if (left > 200000)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        else
            std::this_thread::yield();
    }
}

} // namespace detail

std::uint64_t TimeMicros() {
    return detail::TimeNanos() / 1000;
}

std::uint64_t RealTimeMicros() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - RealStart)
            .count());
}

bool VirtualTime() {
    return IsVirtual;
}

void AddTimeListener(TimeListener listener) {
    for (TimeListener& l : Listeners)
        if (l == listener) return;
    for (TimeListener& l : Listeners)
        if (!l) {
            l = listener;
            return;
        }
}

void RemoveTimeListener(TimeListener listener) {
    for (TimeListener& l : Listeners)
        if (l == listener) l = nullptr;
}

void AdvanceVirtualTime(std::uint64_t micros) {
    detail::AdvanceVirtualTo(detail::TimeNanos() + micros * 1000);
}

void Delay(std::uint64_t micros) {
    const std::uint64_t end = detail::TimeNanos() + micros * 1000;
    for (;;) {
        TakeInAll();
        const std::uint64_t now = detail::TimeNanos();
        if (now >= end) return;
        const std::uint64_t step = 5000000; // take in events every 5 ms
        detail::SleepUntil(now + step < end ? now + step : end);
    }
}

} // namespace machine
