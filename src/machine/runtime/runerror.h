// The run-time's conventions, which the game's code stands on as it stood on its compiler's
// run-time library: the arithmetic (arith.h), arrays indexed from 1 and range checked
// (array1.h), the one random generator (random.h), and run-time errors (here), which end the
// program whenever one of them is broken.
//
// Run-time errors: the machine's way of ending the program when something goes wrong
// underneath the game (range check, arithmetic fault, bad memory access, allocation failure).
// The code and the place are handed to the exit hook, which the game's fatal-error reporter
// installs; the program then ends with exit code 0, as it always does.
#pragma once

#include <cstdint>

namespace machine {

// Well-known codes, as the old run time numbered them.
constexpr int ErrorDivisionByZero = 200;
constexpr int ErrorRangeCheck = 201;
constexpr int ErrorHeapOverflow = 203;
constexpr int ErrorInvalidPointer = 204;
constexpr int ErrorFloatingPoint = 207;
constexpr int ErrorAccessViolation = 216;

// The routine that runs at every program end. `code` is 0 for a normal end; otherwise the
// error number, with `segment`:`offset` saying where it happened.
using ExitHook = void (*)(int code, std::uint16_t segment, std::uint16_t offset);
void SetExitHook(ExitHook hook);

// Ends the program with run-time error `code` at the caller's address. Without an exit hook
// (tests, tools) the error is printed and the exit code is 3.
[[noreturn]] void RunError(int code);

// Ends the program: runs the exit hook with `code` (0 for a normal end) and no place, and
// exits with 0.
[[noreturn]] void Halt(int code = 0);

// Turns the faults of the processor and the run time (bad memory access, arithmetic fault,
// allocation failure) into run-time errors with the place of the fault. Run once at start.
void InstallFaultTraps();

// A deliberate fault of the given kind (segv, fpe, range, alloc), for testing the report.
void CrashOnPurpose(const char* kind);

// The two 16-bit numbers that name a code address: its distance from the start of the
// program, high and low word.
void PlaceOf(const void* address, std::uint16_t& segment, std::uint16_t& offset);

} // namespace machine
