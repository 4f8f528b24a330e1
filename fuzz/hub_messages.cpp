// The internet mode's messages, as the hub reads them and as a station reads them: any bytes
// either decode to a message that encodes back to exactly those bytes, or are refused and
// leave nothing behind.
#include <algorithm>

#include "fuzz_support.h"
#include "link/hub/wire.h"

namespace {

void Check(const std::uint8_t* data, std::size_t size, hub::HubDirection way) {
    hub::HubMessage m;
    if (!hub::DecodeHubMessage(data, size, way, m)) {
        if (!(m == hub::HubMessage{})) fuzz::Broken("a refused message that left fields behind");
        return;
    }
    const std::vector<std::uint8_t> again = hub::EncodeHubMessage(m, way);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        fuzz::Broken("a message that does not encode back to its bytes");
    for (const hub::HubSet& s : m.Sets)
        if (s.Present & s.Gone) fuzz::Broken("a slot both present and gone");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(data, size, hub::HubDirection::ToHub);
    Check(data, size, hub::HubDirection::ToStation);
    return 0;
}
