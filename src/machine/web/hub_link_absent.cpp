// The page has no UDP socket, so no internet link: every HubLink fails to open, saying so,
// and the rest of its calls find nothing open.
#include "machine/net/hub_link.h"

#include "machine/net/detail/hub_link.h"
#include "machine/pc/clock.h"

namespace machine {

struct HubLink::State {};

namespace detail {

void HubIntake() {}
void HubStop() {}

} // namespace detail

std::string HubLinkUnavailable() {
    return "internet links are not available in the browser";
}

HubLink::HubLink(HubLinkThread) : Inner(std::make_unique<State>()) {}
HubLink::~HubLink() = default;

bool HubLink::Listen(std::uint16_t, const std::string&, int, std::string& error) {
    error = HubLinkUnavailable();
    return false;
}

bool HubLink::Connect(const std::string&, std::uint16_t, std::uint32_t, std::string& error) {
    error = HubLinkUnavailable();
    return false;
}

void HubLink::Close(std::uint32_t) {}
bool HubLink::IsOpen() const {
    return false;
}
std::uint16_t HubLink::Port() const {
    return 0;
}
void HubLink::SetTimeouts(const HubTimeouts&) {}
bool HubLink::Send(int, HubChannel, const std::uint8_t*, std::size_t) {
    return false;
}
bool HubLink::SendAll(HubChannel, const std::uint8_t*, std::size_t) {
    return false;
}
void HubLink::Disconnect(int, std::uint32_t) {}
void HubLink::Drop(int, std::uint32_t) {}
void HubLink::SetPeersPerAddress(int) {}
bool HubLink::Poll(HubEvent&) {
    return false;
}

// Nothing can come: the wait is the span to the deadline, as any wait on nothing.
bool HubLink::Wait(HubEvent&, std::uint64_t untilMicros) {
    const std::uint64_t now = TimeMicros();
    if (now < untilMicros && VirtualTime()) AdvanceVirtualTime(untilMicros - now);
    return false;
}

// No link opens here, so no thread owns one to wait on.
bool HubLink::WaitReal(HubEvent&, std::uint32_t) {
    return false;
}

bool HubLink::Connected(int) const {
    return false;
}
bool HubLink::RoundTrip(int, std::uint32_t&, std::uint32_t&) const {
    return false;
}
std::uint64_t HubLink::Refused() const {
    return 0;
}

} // namespace machine
