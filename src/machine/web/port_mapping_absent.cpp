// The page cannot ask a router for anything: every mapping fails to begin, saying so.
#include "machine/net/port_mapping.h"

#include "machine/net/detail/port_mapping.h"

namespace machine {

struct PortMapping::Shared {};

namespace detail {

void PortMappingStop() {}

} // namespace detail

std::string PortMappingUnavailable() {
    return "port mapping is not available in the browser";
}

PortMapping::PortMapping() : Inner(std::make_shared<Shared>()) {}
PortMapping::~PortMapping() = default;

bool PortMapping::Begin(std::uint16_t, std::string& error, const PortMappingTimes&) {
    error = PortMappingUnavailable();
    return false;
}

PortMappingState PortMapping::Check() const {
    return {};
}

void PortMapping::Remove() {}

} // namespace machine
