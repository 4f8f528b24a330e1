// The BLASTER variable, as the environment holds it.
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
    if (ok && (text.empty() || port == 255 || irq == 255 || dma == 255)) fuzz::Broken("accepted a setting it could not read");

    setenv("BLASTER", text.c_str(), 1);
    std::uint16_t port2 = 0;
    std::uint8_t irq2 = 0, dma2 = 0, high2 = 0;
    const bool ok2 = ReadBlasterSettings(port2, irq2, dma2, high2);
    if (ok2 != ok || port2 != port || irq2 != irq || dma2 != dma || high2 != high)
        fuzz::Broken("the variable and its text read differently");

    for (char letter : {'A', 'I', 'D', 'H', 'T'}) (void)BlasterValue(text, letter);
    return 0;
}
