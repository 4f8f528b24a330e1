// The test programs' main: ctest runs every test in a process of its own, many at once, so each
// process gets a private temporary folder (what ::testing::TempDir() returns) and no two tests
// ever write the same file. And a test that ends the program early (the machine's exit paths
// end with code 0, as the game always does) must not pass for a success.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {
bool Finished = false;
}

int main(int argc, char** argv) {
    std::atexit([] {
        if (Finished) return;
        std::fputs("test program ended before its tests finished\n", stderr);
        std::_Exit(1);
    });
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/drellvane-test-XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    if (dir) setenv("TEST_TMPDIR", dir, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Finished = true;
    if (dir) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return result;
}
