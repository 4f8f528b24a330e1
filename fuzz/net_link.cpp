// Messages off the network into the driver, the join and the ring, as a station of the game
// sees them. The input is a run of arrivals of four bytes: the sender (its low four bits pick
// one of sixteen node addresses around this station's own, the next two the game it belongs
// to: none or one of three), the token and the two values. The segment keeps another game's
// messages from a station that keeps to one, as the machine does.
// The network falls silent when the input ends, and with a link time-out of 0 every wait
// then ends at once, so each input runs one join, and one frame of ring broadcasts when the
// join went through (and the roster, with every player's address, stands).
#include <array>
#include <cstring>
#include <deque>

#include "fuzz_support.h"
#include "graphics/modes.h"
#include "link/net/netdriver.h"
#include "link/net/netjoin.h"
#include "link/net/netstations.h"
#include "link/ring/netring.h"
#include "machine/ipx/detail/envelope.h"
#include "machine/pc/input.h"
#include "services/keyboard.h"

namespace {

constexpr std::uint8_t OwnNode[6] = {0x02, 0, 0, 0, 0, 0x88};

struct Arrival {
    std::array<std::uint8_t, machine::IpxPacketBytes> Bytes;
    std::uint32_t Game = 0;
};
std::deque<Arrival> Queue;
bool SpaceTyped = false;
std::uint32_t KeptTo = 0;
std::uint32_t LastGame = 0;

void Put(const std::uint8_t node[6], std::uint8_t t, std::uint8_t a, std::uint8_t b, std::uint32_t game) {
    Arrival p{};
    BuildNetPacket(p.Bytes.data(), t, a, b);
    std::memcpy(p.Bytes.data() + 22, node, 6);
    p.Game = game;
    Queue.push_back(p);
}

IpxServiceCalls Segment() {
    IpxServiceCalls c;
    c.Installed = [] { return true; };
    c.GetAddress = [](std::uint8_t a[10]) {
        std::memset(a, 0, 4);
        std::memcpy(a + 4, OwnNode, 6);
    };
    c.OpenSocket = [](std::uint16_t&) { return std::uint8_t{0}; };
    c.CloseSocket = [](std::uint16_t) {};
    c.Send = [](const std::uint8_t* bytes) {
        const std::uint8_t t = bytes[30];
        // Slots, the free ring, the roster closed and the probe: nothing else is ever sent.
        if (t > 17 && t != 254 && t != 255) fuzz::Broken("sent a token the protocol does not have");
        Arrival p;
        std::memcpy(p.Bytes.data(), bytes, p.Bytes.size());
        p.Game = KeptTo;
        Queue.push_back(p); // the station hears itself
    };
    c.Receive = [](std::uint8_t* bytes) {
        if (Queue.empty()) {
            // A player 1 still gathering closes the roster once the input has run out.
            if (!SpaceTyped) machine::PostKeystroke(' ', 0);
            SpaceTyped = true;
            return false;
        }
        std::memcpy(bytes, Queue.front().Bytes.data(), machine::IpxPacketBytes);
        LastGame = Queue.front().Game;
        Queue.pop_front();
        return true;
    };
    c.Waiting = [] { return !Queue.empty(); };
    c.DiscardWaiting = [] {}; // the input is what arrives after the set-up
    c.Wait = [](std::uint64_t) {};
    c.LastGame = [] { return LastGame; };
    c.KeepToGame = [](std::uint32_t game) {
        KeptTo = game;
        std::erase_if(Queue,
                      [](const Arrival& a) { return !machine::detail::IpxGameAdmits(KeptTo, a.Game); });
    };
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        fuzz::StartHeadlessMachine();
        InstallKeyboardHandler();
        machine::Options.LinkTimeoutSec = 0;
        IpxService = Segment();
        IpxStartup();
        return true;
    }();
    (void)started;
    Queue.clear();
    SpaceTyped = false;
    KeptTo = 0;
    machine::TakeInEvents();
    FlushKeyboard();
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint8_t node[6];
        std::memcpy(node, OwnNode, 6);
        node[5] = static_cast<std::uint8_t>(0x80 + (data[at] & 0x0F)); // 0x88 is this station
        constexpr std::uint32_t Games[4] = {0, 0x1111, 0x2222, 0x3333};
        Put(node, data[at + 1], data[at + 2], data[at + 3], Games[(data[at] >> 4) & 3]);
    }
    const std::uint8_t ownClass = size > 0 ? static_cast<std::uint8_t>(data[0] % 9 + 1) : 1;
    NetRoster r;
    SetTextMode();
    if (NetworkJoin(ownClass, "Captain Quenmarl", 2, r, [](const LinkEvent&) {}) != LinkOutcome::Done)
        return 0;
    if (r.Count < 1 || r.Count > 16 || r.LocalSlot < 1 || r.LocalSlot > r.Count)
        fuzz::Broken("a roster with numbers out of range");
    if (r.ComputerShips > 2) fuzz::Broken("a computer-ships setting above 2");
    for (int p = 1; p <= r.Count; ++p) {
        if (r.Class[p] < 1 || r.Class[p] > 9) fuzz::Broken("a ship class outside 1..9");
        if (r.Name[p].size() > 20) fuzz::Broken("a name longer than 20");
    }
    if (!StationsStanding() || StationSlot(OwnNode) != r.LocalSlot)
        fuzz::Broken("a join that went through without every player's address");
    // One frame: every member speaks in turn; this station is a member, then (when the
    // first input byte says so) it has left and only listens.
    RingMembers members{};
    for (int p = 1; p <= r.Count; ++p) members[p] = true;
    if (size > 1 && (data[1] & 1) && r.Count > 1) members[r.LocalSlot] = false;
    for (int p = 1; p <= 16; ++p) {
        if (!members[p]) continue;
        std::uint8_t first = 1, second = 2;
        if (RingBroadcast(members, r.LocalSlot, p, first, second) != LinkOutcome::Done) break;
    }
    return 0;
}
