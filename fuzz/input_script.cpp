// The scripted input of --input FILE: one command a line, refused with the line's number when
// it makes no sense.
#include "fuzz_support.h"
#include "machine/detail/parts.h" // the script reader sits inside the machine

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterPrivateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteInput("input.txt", data, size);
    std::string error;
    if (!machine::detail::ScriptLoad("input.txt", error) && error.empty()) fuzz::Broken("refused without a reason");
    return 0;
}
