// PortMapping with miniupnpc (UPnP IGD) and libnatpmp (NAT-PMP). Each mapping has a worker
// thread of its own that does all the talking to the router: it asks, publishes the outcome,
// then sleeps until the lease wants renewing or it is told to stop, and takes the mapping
// away before it ends. The game's side only reads the published state and asks for the stop,
// waiting for the worker a bounded time; a worker that is slower than that (a router that has
// gone quiet mid-answer) is left to finish alone, and still removes what it made.
#include "machine/net/port_mapping.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/net/detail/port_mapping.h"

namespace machine {

using Clock = std::chrono::steady_clock;
using Phase = PortMappingState::Phase;

namespace {

constexpr const char* Description = "Drellvane";
// A lease renewed no sooner than this after the last asking, whatever the router granted.
constexpr std::chrono::seconds RenewAtLeast{2};

std::string AddressText(std::uint32_t hostOrder) {
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// What a worker holds of a standing mapping, to renew and remove it.
struct Held {
    PortMappingMethod Method = PortMappingMethod::None;
    std::uint16_t LocalPort = 0;
    std::uint16_t ExternalPort = 0;
    std::string LocalAddress;
    std::string PublicAddress;
    std::uint32_t LeaseSeconds = 0; // granted; 0: for good (UPnP only)
    // UPnP: where the router takes its commands.
    std::string ControlUrl;
    std::string ServiceType;
};

// ---- UPnP IGD ----

std::string UpnpError(int code) {
    const char* name = strupnperror(code);
    return std::to_string(code) + (name ? std::string(" ") + name : std::string());
}

int UpnpAdd(const Held& h, const std::string& lease) {
    const std::string ext = std::to_string(h.ExternalPort), in = std::to_string(h.LocalPort);
    return UPNP_AddPortMapping(h.ControlUrl.c_str(), h.ServiceType.c_str(), ext.c_str(), in.c_str(),
                               h.LocalAddress.c_str(), Description, "UDP", nullptr, lease.c_str());
}

void UpnpDelete(const Held& h) {
    const std::string ext = std::to_string(h.ExternalPort);
    UPNP_DeletePortMapping(h.ControlUrl.c_str(), h.ServiceType.c_str(), ext.c_str(), "UDP", nullptr);
}

bool UpnpAsk(std::uint16_t port, const PortMappingTimes& times, Held& h, std::string& why) {
    // Searched for as internet gateways of either version, each given half the time (a
    // search waits its whole time, answered or not; upnpDiscover's list of four kinds takes
    // four times as long when nothing answers). The second is not tried once one answered.
    static const char* const kinds[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                        "urn:schemas-upnp-org:device:InternetGatewayDevice:2", nullptr};
    const int each = static_cast<int>(std::max<std::uint32_t>(times.DiscoverMillis / 2, 1000));
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevices(kinds, each, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 0);
    if (!devices) {
        why = "no router answered";
        return false;
    }
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
#if MINIUPNPC_API_VERSION >= 18
    char wan[64] = {};
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan, wan, sizeof wan);
    const bool connected = found == 1 || found == 2, gateway = found >= 1 && found <= 3;
#else
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    const bool connected = found == 1, gateway = found == 1 || found == 2;
#endif
    freeUPNPDevlist(devices);
    if (found == 0) {
        why = "no internet gateway among the devices that answered";
        return false;
    }
    struct Freed {
        UPNPUrls& U;
        ~Freed() { FreeUPNPUrls(&U); }
    } freed{urls};
    if (!connected) {
        why = gateway ? "the router says it is not connected, or has no usable public address"
                       : "no internet gateway among the devices that answered";
        return false;
    }
    if (!urls.controlURL || !*urls.controlURL || !data.first.servicetype[0]) {
        why = "the router gave no place for commands";
        return false;
    }
    lan[sizeof lan - 1] = 0;
    if (!detail::IPv4Numbers(lan)) {
        why = "no LAN address towards the router";
        return false;
    }
    h = {};
    h.Method = PortMappingMethod::UpnpIgd;
    h.LocalPort = h.ExternalPort = port;
    h.LocalAddress = lan;
    h.ControlUrl = urls.controlURL;
    h.ServiceType = data.first.servicetype;

    char external[64] = {};
    const int got = UPNP_GetExternalIPAddress(h.ControlUrl.c_str(), h.ServiceType.c_str(), external);
    external[sizeof external - 1] = 0;
    const auto address = detail::IPv4Numbers(external);
    if (got != UPNPCOMMAND_SUCCESS || !address) {
        why = got != UPNPCOMMAND_SUCCESS ? "the router gave no public address (" + UpnpError(got) + ")"
                                         : "the router's public address is not an IPv4 address";
        return false;
    }
    if (!detail::PublicIPv4(*address)) {
        why = "the router's own address " + AddressText(*address) + " is not public (another router stands before it)";
        return false;
    }
    h.PublicAddress = AddressText(*address);

    h.LeaseSeconds = times.LeaseSeconds;
    int added = UpnpAdd(h, std::to_string(h.LeaseSeconds));
    if (added == 725) { // OnlyPermanentLeasesSupported
        h.LeaseSeconds = 0;
        added = UpnpAdd(h, "0");
    }
    if (added != UPNPCOMMAND_SUCCESS) {
        why = "the router refused the mapping (" + UpnpError(added) + ")";
        return false;
    }
    // Read back: a router that took the mapping shows it, leading to this host. One that
    // cannot list mappings is believed.
    char client[64] = {}, inPort[16] = {}, desc[128] = {}, enabled[16] = {}, lease[32] = {};
    const std::string ext = std::to_string(h.ExternalPort);
    if (UPNP_GetSpecificPortMappingEntry(h.ControlUrl.c_str(), h.ServiceType.c_str(), ext.c_str(), "UDP",
                                         nullptr, client, inPort, desc, enabled, lease) == UPNPCOMMAND_SUCCESS) {
        client[sizeof client - 1] = inPort[sizeof inPort - 1] = 0;
        if (h.LocalAddress != client || detail::PortNumber(inPort) != port) {
            UpnpDelete(h);
            why = "the router's mapping leads to another host";
            return false;
        }
    }
    return true;
}

// ---- NAT-PMP ----

std::string NatPmpError(int code) {
    switch (code) {
    case NATPMP_ERR_CANNOTGETGATEWAY: return "no default gateway";
    case NATPMP_ERR_NOGATEWAYSUPPORT: return "the gateway does not answer NAT-PMP";
    case NATPMP_ERR_UNSUPPORTEDVERSION: return "the gateway speaks another version";
    case NATPMP_ERR_UNSUPPORTEDOPCODE: return "the gateway does not know the request";
    case NATPMP_ERR_NOTAUTHORIZED: return "the gateway refused (not authorised)";
    case NATPMP_ERR_NETWORKFAILURE: return "the gateway has no connection";
    case NATPMP_ERR_OUTOFRESOURCES: return "the gateway has no room for the mapping";
    case NATPMP_TRYAGAIN: return "the gateway did not answer in time";
    default: return "error " + std::to_string(code);
    }
}

// Waits for the answer to the request sent, resending as libnatpmp does, for at most `millis`.
int NatPmpAnswer(natpmp_t& n, natpmpresp_t& answer, std::uint32_t millis) {
    const auto until = Clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        const int r = readnatpmpresponseorretry(&n, &answer);
        // Only the gateway's answers count (the socket takes no one else's either).
        if (r != NATPMP_TRYAGAIN && r != NATPMP_ERR_WRONGPACKETSOURCE) return r;
        const auto now = Clock::now();
        if (now >= until) return NATPMP_TRYAGAIN;
        timeval tv{};
        getnatpmprequesttimeout(&n, &tv);
        long long wait = std::max<long long>(0, static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
        wait = std::min<long long>(wait, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
        pollfd p{n.s, POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::max<long long>(wait, 1)));
    }
}

// One request (a mapping, or its removal with lifetime 0) and its answer, checked.
bool NatPmpMap(Held& h, std::uint32_t lease, std::uint32_t millis, std::string& why) {
    natpmp_t n{};
    int r = initnatpmp(&n, 0, 0);
    if (r < 0) {
        why = NatPmpError(r);
        return false;
    }
    struct Closed {
        natpmp_t& N;
        ~Closed() { closenatpmp(&N); }
    } closed{n};
    const std::uint16_t asked = lease == 0 ? 0 : h.ExternalPort;
    if ((r = sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, h.LocalPort, asked, lease)) < 0) {
        why = NatPmpError(r);
        return false;
    }
    natpmpresp_t answer{};
    if ((r = NatPmpAnswer(n, answer, millis)) < 0) {
        why = NatPmpError(r);
        return false;
    }
    if (answer.type != NATPMP_RESPTYPE_UDPPORTMAPPING || answer.pnu.newportmapping.privateport != h.LocalPort) {
        why = "the gateway answered another request";
        return false;
    }
    if (lease == 0) return true;
    if (answer.pnu.newportmapping.mappedpublicport == 0 || answer.pnu.newportmapping.lifetime == 0) {
        why = "the gateway gave no port";
        return false;
    }
    h.ExternalPort = answer.pnu.newportmapping.mappedpublicport;
    h.LeaseSeconds = answer.pnu.newportmapping.lifetime;
    return true;
}

bool NatPmpAsk(std::uint16_t port, const PortMappingTimes& times, Held& h, std::string& why) {
    natpmp_t n{};
    int r = initnatpmp(&n, 0, 0);
    if (r < 0) {
        why = NatPmpError(r);
        return false;
    }
    in_addr gateway{};
    gateway.s_addr = n.gateway;
    natpmpresp_t answer{};
    r = sendpublicaddressrequest(&n);
    if (r >= 0) r = NatPmpAnswer(n, answer, times.NatPmpMillis);
    closenatpmp(&n);
    if (r < 0) {
        why = NatPmpError(r);
        return false;
    }
    const std::uint32_t address = ntohl(answer.pnu.publicaddress.addr.s_addr);
    if (answer.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
        why = "the gateway answered another request";
        return false;
    }
    if (!detail::PublicIPv4(address)) {
        why = "the gateway's own address " + AddressText(address) + " is not public (another router stands before it)";
        return false;
    }
    h = {};
    h.Method = PortMappingMethod::NatPmp;
    h.LocalPort = h.ExternalPort = port;
    h.PublicAddress = AddressText(address);
    if (!NatPmpMap(h, times.LeaseSeconds, times.NatPmpMillis, why)) return false;
    // This host's address towards the gateway: where the gateway forwards to.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(NATPMP_PORT);
        to.sin_addr = gateway;
        sockaddr_in self{};
        socklen_t size = sizeof self;
        if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&self), &size) == 0)
            h.LocalAddress = AddressText(ntohl(self.sin_addr.s_addr));
        close(s);
    }
    return true;
}

// ---- both ----

bool Renew(Held& h, const PortMappingTimes& times) {
    std::string why;
    if (h.Method == PortMappingMethod::UpnpIgd) return UpnpAdd(h, std::to_string(h.LeaseSeconds)) == UPNPCOMMAND_SUCCESS;
    Held again = h;
    if (!NatPmpMap(again, times.LeaseSeconds, times.NatPmpMillis, why)) return false;
    h.LeaseSeconds = again.LeaseSeconds;
    h.ExternalPort = again.ExternalPort; // a gateway may move it
    return true;
}

void Unmap(const Held& h) {
    if (h.Method == PortMappingMethod::UpnpIgd) {
        UpnpDelete(h);
    } else if (h.Method == PortMappingMethod::NatPmp) {
        Held gone = h;
        std::string why;
        NatPmpMap(gone, 0, RemoveMillisMost / 2, why);
    }
}

} // namespace

std::string PortMappingUnavailable() {
    return {};
}

struct PortMapping::Shared {
    std::mutex Lock;
    std::condition_variable Changed;
    PortMappingState State;
    PortMappingTimes Times;
    Clock::time_point Deadline;
    bool StopAsked = false;
    bool Finished = true; // no worker, or the worker has ended
};

namespace {

std::mutex& ListLock() {
    static std::mutex m;
    return m;
}

// Every mapping with a worker, for the machine's stop.
std::vector<std::weak_ptr<PortMapping::Shared>>& Workers() {
    static std::vector<std::weak_ptr<PortMapping::Shared>> list;
    return list;
}

constexpr const char* TooSlow = "the router did not answer in time";

void Work(const std::shared_ptr<PortMapping::Shared>& s) {
    PortMappingTimes times;
    std::uint16_t port = 0;
    {
        std::lock_guard<std::mutex> g(s->Lock);
        times = s->Times;
        port = s->State.LocalPort;
    }
    Held h;
    std::string upnpWhy, natPmpWhy;
    bool made = UpnpAsk(port, times, h, upnpWhy);
    const auto stopped = [&] {
        std::lock_guard<std::mutex> g(s->Lock);
        return s->StopAsked || Clock::now() >= s->Deadline;
    };
    if (!made && !stopped()) made = NatPmpAsk(port, times, h, natPmpWhy);

    std::unique_lock<std::mutex> g(s->Lock);
    const bool late = Clock::now() >= s->Deadline;
    if (made && !s->StopAsked && !late) {
        s->State.What = Phase::Done;
        s->State.Method = h.Method;
        s->State.PublicAddress = h.PublicAddress;
        s->State.ExternalPort = h.ExternalPort;
        s->State.LocalAddress = h.LocalAddress;
        s->Changed.notify_all();
        auto renewAt = [&] {
            return Clock::now() + std::max<std::chrono::seconds>(RenewAtLeast, std::chrono::seconds(h.LeaseSeconds / 2));
        };
        auto at = renewAt();
        while (!s->StopAsked) {
            if (h.LeaseSeconds == 0) {
                s->Changed.wait(g, [&] { return s->StopAsked; });
                break;
            }
            if (s->Changed.wait_until(g, at, [&] { return s->StopAsked; })) break;
            g.unlock();
            Renew(h, times); // a failure leaves the old lease, tried again at the next turn
            g.lock();
            s->State.ExternalPort = h.ExternalPort;
            at = renewAt();
        }
    }
    if (made) {
        g.unlock();
        Unmap(h);
        g.lock();
    }
    if (s->State.What == Phase::Asking) {
        if (s->StopAsked) {
            s->State = {};
        } else {
            s->State.What = Phase::Failed;
            s->State.Reason = late ? TooSlow
                                   : "UPnP: " + upnpWhy + "; NAT-PMP: " + natPmpWhy;
        }
    } else if (s->State.What == Phase::Done) {
        s->State = {};
    }
    s->Finished = true;
    s->Changed.notify_all();
}

// Asks the worker to stop and waits for it until `until`; true when it has ended.
bool StopAndWait(PortMapping::Shared& s, Clock::time_point until) {
    std::unique_lock<std::mutex> g(s.Lock);
    s.StopAsked = true;
    s.Changed.notify_all();
    return s.Changed.wait_until(g, until, [&] { return s.Finished; });
}

} // namespace

namespace detail {

void PortMappingStop() {
    std::vector<std::shared_ptr<PortMapping::Shared>> live;
    {
        std::lock_guard<std::mutex> g(ListLock());
        for (const auto& w : Workers())
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    const auto until = Clock::now() + std::chrono::milliseconds(RemoveMillisMost);
    for (auto& s : live) {
        std::lock_guard<std::mutex> g(s->Lock);
        s->StopAsked = true;
        s->Changed.notify_all();
    }
    for (auto& s : live) StopAndWait(*s, until);
}

} // namespace detail

PortMapping::PortMapping() : Inner(std::make_shared<Shared>()) {}

PortMapping::~PortMapping() {
    Remove();
}

bool PortMapping::Begin(std::uint16_t localPort, std::string& error, const PortMappingTimes& times) {
    if (localPort == 0) {
        error = "no port to map";
        return false;
    }
    bool earlier = false;
    {
        std::lock_guard<std::mutex> g(Inner->Lock);
        const bool asking = Inner->State.What == Phase::Asking && Clock::now() < Inner->Deadline;
        if (asking || Inner->State.What == Phase::Done) {
            error = "a port mapping is already asked for";
            return false;
        }
        // A worker of an earlier asking, given up on, is still finishing: it keeps its own
        // state, and takes away what it makes.
        earlier = !Inner->Finished;
        Inner->StopAsked = true;
        Inner->Changed.notify_all();
    }
    if (earlier) Inner = std::make_shared<Shared>();
    {
        std::lock_guard<std::mutex> g(Inner->Lock);
        Inner->State = {};
        Inner->State.What = Phase::Asking;
        Inner->State.LocalPort = localPort;
        Inner->Times = times;
        Inner->Deadline = Clock::now() + std::chrono::milliseconds(BeginMillisMost);
        Inner->StopAsked = false;
        Inner->Finished = false;
    }
    {
        std::lock_guard<std::mutex> g(ListLock());
        auto& list = Workers();
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
        list.push_back(Inner);
    }
    try {
        std::thread([s = Inner] { Work(s); }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> g(Inner->Lock);
        Inner->State = {};
        Inner->Finished = true;
        error = std::string("cannot start the asking: ") + e.what();
        return false;
    }
    return true;
}

PortMappingState PortMapping::Check() const {
    std::lock_guard<std::mutex> g(Inner->Lock);
    PortMappingState s = Inner->State;
    if (s.What == Phase::Asking && Clock::now() >= Inner->Deadline) {
        // Given up on: the worker takes away whatever it still makes.
        s.What = Phase::Failed;
        s.Reason = TooSlow;
    }
    return s;
}

void PortMapping::Remove() {
    bool worker = false;
    {
        std::lock_guard<std::mutex> g(Inner->Lock);
        worker = !Inner->Finished;
    }
    if (worker && !StopAndWait(*Inner, Clock::now() + std::chrono::milliseconds(RemoveMillisMost))) {
        // Still talking to the router: it finishes alone on the state it holds.
        Inner = std::make_shared<Shared>();
        return;
    }
    std::lock_guard<std::mutex> g(Inner->Lock);
    Inner->State = {};
}

} // namespace machine
