// The BLASTER fuzz target runs for hours, tens of millions of inputs: a long run must not
// grow. (One that set every input into the environment did, until it ran out of memory: the
// C library keeps every value ever set.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Bytes in use on the heap (under the sanitizer, not counting what it holds back from reuse).
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

TEST(BlasterFuzzTarget, ALongRunDoesNotGrow) {
    // Settings of a kilobyte each, every one different.
    std::string input = "A220 I5 D1 H5 T6 " + std::string(1024, 'x');
    auto run = [&input](int n) {
        char number[16];
        const int digits = std::snprintf(number, sizeof number, "%08d", n);
        input.replace(input.size() - 8, 8, number, static_cast<std::size_t>(digits));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    };
    for (int n = 0; n < 1000; ++n) run(n);
    const std::size_t before = LiveHeapBytes();
    constexpr int Runs = 50000; // some 50 MB kept, were each input kept
    for (int n = 1000; n < 1000 + Runs; ++n) run(n);
    const std::size_t after = LiveHeapBytes();
    EXPECT_LT(after, before + (1u << 20)) << "the heap grew by " << (after - before) / 1024 << " KB over "
                                          << Runs << " inputs";
}

} // namespace
