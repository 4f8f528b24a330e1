// Inside the machine: what the machine does with every open HubLink (hub_link.h).
#pragma once

namespace machine::detail {

// Serves every open link without waiting: pings and acknowledgements out, what arrived in.
void HubIntake();
// Closes every open link cleanly (machine stop).
void HubStop();

} // namespace machine::detail
