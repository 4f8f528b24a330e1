// Demo files (--playdemo, --timedemo): refused cleanly unless whole, and a demo the reader
// takes encodes back to what it was read from.
#include <vector>

#include "battle/record/replay.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    Demo demo;
    std::string error;
    if (DecodeDemo(bytes, demo, error)) {
        if (EncodeDemo(demo) != bytes) fuzz::Broken("a decoded demo encodes differently");
    } else if (error.empty()) {
        fuzz::Broken("refused without a reason");
    }
    fuzz::WriteInput("play.demo", data, size);
    Demo fromFile;
    (void)ReadDemoFile("play.demo", fromFile, error);
    return 0;
}
