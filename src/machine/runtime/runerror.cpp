#include "machine/runtime/runerror.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <ucontext.h>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/runtime/array1.h"
#include "machine/serial/ports.h"

#ifndef __EMSCRIPTEN__
extern "C" char __executable_start; // the linker's mark of where the program is loaded
#endif

namespace machine {

namespace {

ExitHook TheExitHook = nullptr;
volatile std::sig_atomic_t Ending = 0;

[[noreturn]] void End(int code, std::uint16_t segment, std::uint16_t offset) {
    // A fault inside the hook ends the program at once, without a second report.
    if (Ending) std::_Exit(0);
    Ending = 1;
    // The far end hears the line drop now, not after the report has been read.
    ReleaseComPorts();
    if (!TheExitHook && code != 0) {
        // No program around us (a test, a tool): say so and fail, so that a fault is never
        // mistaken for a clean end.
        std::fprintf(stderr, "runtime error %d at %u : %u\n", code, segment, offset);
        std::_Exit(3);
    }
    if (TheExitHook) TheExitHook(code, segment, offset);
    std::fflush(stdout);
    if (code > 1) detail::HoldReport();
    MachineStop();
    if (code == 0) std::exit(0); // a normal end lets the run time finish its files
    std::_Exit(0);
}

void OnSignal(int sig, siginfo_t* info, void* context) {
    const void* where = info ? info->si_addr : nullptr;
#if defined(__x86_64__)
    if (context)
        where = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context) where = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    int code = ErrorAccessViolation;
    if (sig == SIGFPE)
        code = (info && (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF)) ? ErrorDivisionByZero
                                                                                      : ErrorFloatingPoint;
    std::uint16_t segment, offset;
    PlaceOf(where, segment, offset);
    End(code, segment, offset);
}

void OnNoMemory() {
    RunError(ErrorHeapOverflow);
}

void OnTerminate() {
    RunError(ErrorHeapOverflow);
}

alignas(16) char AltStack[65536];

volatile int Zero = 0;
volatile int One = 1;
__attribute__((noinline, no_sanitize("undefined"))) int Divide() {
    const int a = One, b = Zero;
    return a / b;
}

} // namespace

void SetExitHook(ExitHook hook) {
    TheExitHook = hook;
}

void PlaceOf(const void* address, std::uint16_t& segment, std::uint16_t& offset) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
#ifdef __EMSCRIPTEN__
    const std::uintptr_t base = 0; // a page's code is not loaded at an address
#else
    const auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
#endif
    const std::uintptr_t rel = a >= base ? a - base : a;
    segment = static_cast<std::uint16_t>(rel >> 16);
    offset = static_cast<std::uint16_t>(rel);
}

[[gnu::noinline]] void RunError(int code) {
    std::uint16_t segment, offset;
    PlaceOf(__builtin_extract_return_addr(__builtin_return_address(0)), segment, offset);
    End(code, segment, offset);
}

void Halt(int code) {
    End(code, 0, 0);
}

void InstallFaultTraps() {
    stack_t ss{};
    ss.ss_sp = AltStack;
    ss.ss_size = sizeof AltStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
    std::set_new_handler(OnNoMemory);
    std::set_terminate(OnTerminate);
}

__attribute__((no_sanitize("undefined"))) void CrashOnPurpose(const char* kind) {
    const std::string k = kind;
    if (k == "segv") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (k == "fpe") {
        std::printf("%d\n", Divide());
    } else if (k == "range") {
        Array1<int, 3> small;
        volatile int i = 4;
        small[i] = 1;
    } else if (k == "alloc") {
        for (;;) {
            volatile char* p = new char[512ul * 1024 * 1024];
            p[0] = 1;
        }
    }
}

} // namespace machine
