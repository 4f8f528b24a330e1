/*
 * Ends the program with exit code 0 after calling the hook, if set; only Halt runs atexit handlers
 * and flushes streams.
 */
#include "machine/runerror.h"

#include <cstdio>
#include <cstdlib>

namespace machine {

namespace {
ExitHook TheExitHook = nullptr;
}

void SetExitHook(ExitHook hook) { TheExitHook = hook; }

void RunError(int code) {
    if (TheExitHook) TheExitHook(code, 0, 0);
    std::_Exit(0);
}

void Halt() {
    if (TheExitHook) TheExitHook(0, 0, 0);
    std::exit(0);
}

} // namespace machine
