// Time under the game. The retrace is the game's only clock; this is the time it stands on.
// In the window it is real time; headless it is virtual: it moves only when the program
// waits (a retrace, a poll of the keyboard), so a run is the same however fast the machine.
#pragma once

#include <cstdint>

namespace machine {

// Microseconds since the machine started (real or virtual).
std::uint64_t TimeMicros();

// Microseconds of real time since the machine started, whatever the backend: what link
// time-outs are counted in.
std::uint64_t RealTimeMicros();

// Whether time is virtual (headless).
bool VirtualTime();

// Called with the new time (microseconds since start) whenever virtual time moves forward,
// in order, from the program's own thread. Real time never calls it. Up to 8 listeners.
using TimeListener = void (*)(std::uint64_t micros);
void AddTimeListener(TimeListener listener);
void RemoveTimeListener(TimeListener listener);

// Headless: moves virtual time forward by `micros` (listeners run). No effect in real time.
void AdvanceVirtualTime(std::uint64_t micros);

// Sleeps (real) or advances (virtual) time by `micros`, taking in events meanwhile.
void Delay(std::uint64_t micros);

} // namespace machine
