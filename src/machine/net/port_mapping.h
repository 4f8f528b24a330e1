// A UDP port mapping asked of the home router, so that players out on the internet reach a
// station that hosts behind it: first by UPnP IGD (the router found by discovery, the
// mapping made with the same port outside as inside, to this host's LAN address), else by
// NAT-PMP (to the default gateway). The router's public address and the outside port are what
// friends join with.
//
// Nothing here holds the game up: Begin starts the asking on a thread of its own and returns;
// Check tells how it stands, without waiting. Every step of the asking is bounded in time, and
// the whole of it too (BeginMillisMost): past that it counts as failed, and a mapping the
// router still makes afterwards is taken away again. A mapping that stands is renewed before
// its lease runs out, and removed by Remove, by the destructor and at machine stop, each
// waiting at most RemoveMillisMost for the router.
//
// What the router says is outside input: its addresses must be IPv4 numbers, the public one an
// address of the internet (not a private, shared or loopback one: a router behind another
// router cannot be reached that way), ports in range, and a UPnP mapping is read back to see
// that it leads to this host. Where the build cannot ask (the browser page) Begin fails with
// PortMappingUnavailable's reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace machine {

enum class PortMappingMethod : std::uint8_t { None, UpnpIgd, NatPmp };

// "UPnP IGD", "NAT-PMP" or "none".
const char* PortMappingMethodName(PortMappingMethod method);

struct PortMappingState {
    enum class Phase : std::uint8_t {
        Idle,    // not begun, or removed
        Asking,  // the router is being asked
        Done,    // the mapping stands: PublicAddress:ExternalPort reaches LocalPort here
        Failed,  // no mapping (Reason says why, in a short line)
    };
    Phase What = Phase::Idle;
    PortMappingMethod Method = PortMappingMethod::None;
    std::string PublicAddress;     // the router's public address, "A.B.C.D" (Done)
    std::uint16_t ExternalPort = 0; // the port outside (Done; a NAT-PMP renewal may move it)
    std::string LocalAddress;      // this host's address the router forwards to (Done)
    std::uint16_t LocalPort = 0;   // the port mapped, as given to Begin
    std::string Reason;            // why it failed (Failed)
};

// The bounds of the asking. Tests shorten them; the game keeps the defaults.
struct PortMappingTimes {
    std::uint32_t DiscoverMillis = 2000;  // UPnP discovery's wait for routers to answer (split between two searches, at least 1 s each)
    std::uint32_t NatPmpMillis = 2500;    // NAT-PMP's wait for each answer (with its resends)
    std::uint32_t LeaseSeconds = 3600;    // the lease asked for; renewed at half of it
};

// The asking as a whole counts as failed past this (from Begin).
constexpr std::uint32_t BeginMillisMost = 10000;
// Removing a mapping waits at most this long for the router.
constexpr std::uint32_t RemoveMillisMost = 2000;

// Empty where mappings can be asked for; otherwise why not (the browser page).
std::string PortMappingUnavailable();

class PortMapping {
  public:
    PortMapping();
    ~PortMapping(); // removes as Remove does
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

    // Begins asking for a mapping of UDP `localPort` (1 .. 65535). False at once, with the
    // reason in `error`, for port 0, an asking or a mapping already standing (Remove first), or
    // where mappings cannot be asked for.
    bool Begin(std::uint16_t localPort, std::string& error, const PortMappingTimes& times = {});
    // How it stands now; never waits.
    PortMappingState Check() const;
    // Removes the mapping if one stands (and gives up an asking still going, taking away what
    // it makes), waiting at most RemoveMillisMost. Afterwards the state is Idle.
    void Remove();

    struct Shared; // the machine's own
  private:
    std::shared_ptr<Shared> Inner;
};

} // namespace machine
