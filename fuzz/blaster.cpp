// The BLASTER variable's text, handed to the reader as the environment would hold it. (Not
// set into the environment: the C library keeps every value ever set, so a long run would
// run out of memory.)
#include <string>

#include "fuzz_support.h"
#include "sound/service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An environment variable cannot hold a zero byte; cut there as the environment would.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    std::uint16_t port = 0;
    std::uint8_t irq = 0, dma = 0, high = 0;
    const bool ok = ReadBlasterText(text, port, irq, dma, high);
    if (ok && (text.empty() || port == 255 || irq == 255 || dma == 255))
        fuzz::Broken("accepted a setting it could not read");

    for (char letter : {'A', 'I', 'D', 'H', 'T'}) (void)BlasterValue(text, letter);
    return 0;
}
