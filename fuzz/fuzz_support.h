// What every fuzz target shares: a private folder to put the input files in, the headless
// machine under the game, and a loud stop when a reader breaks one of its own promises.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/detail/parts.h" // to keep the end of (no) input script from ending the run
#include "machine/machine.h"
#include "machine/options.h"

namespace fuzz {

// The readers take file names relative to the current folder; each target runs in its own
// temporary folder, removed again at exit, so parallel runs never see each other's files.
inline void EnterPrivateFolder() {
    static std::string folder;
    if (!folder.empty()) return;
    char pattern[] = "/tmp/drellfuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        std::perror("drellfuzz: private folder");
        std::abort();
    }
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(name);
        std::abort();
    }
}

inline void WriteInput(const char* name, const std::string& text) {
    WriteInput(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Headless, virtual clock, and no ending of the program when a wait finds no input: a
// headless run normally ends a virtual minute after its input script, and the waits of
// thousands of inputs add up to far more than that.
inline void StartHeadlessMachine() {
    machine::Options.Headless = true;
    if (!machine::MachineStart()) std::abort();
    machine::detail::ScriptEndsRun(false);
    machine::SetCloseHandler(nullptr);
}

// A broken promise of a reader: report it as a crash so the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "drellfuzz: %s\n", what);
    std::abort();
}

} // namespace fuzz
