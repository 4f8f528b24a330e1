// The notes of a network battle: any bytes either decode to a note that encodes back to
// exactly those bytes, or are refused.
#include <algorithm>

#include "fuzz_support.h"
#include "link/ring/ringnotes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RingNote note;
    if (!DecodeRingNote(data, size, note)) return 0;
    const std::vector<std::uint8_t> again = EncodeRingNote(note);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        fuzz::Broken("a note that does not encode back to its bytes");
    if (again.size() > RingNoteMost) fuzz::Broken("a note longer than a note can be");
    return 0;
}
