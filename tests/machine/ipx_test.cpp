// The IPX stand-in: stations on this host (forked children, each a new instance) hear every
// packet sent on their socket, their own included, once and in order of arrival.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "ipx_stations.h"

using namespace machine;
using ipxtest::Collect;
using ipxtest::Cue;
using ipxtest::MakePacket;
using ipxtest::RunStations;

namespace {

// Each line of `lines` as a sorted list of its words.
std::multiset<std::string> Words(const std::string& line) {
    std::multiset<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

} // namespace

TEST(IpxStations, EveryStationHearsEveryPacketOnceItsOwnIncluded) {
    constexpr int Stations = 3, Each = 4;
    constexpr std::uint16_t Socket = 43001;
    const auto lines = RunStations(Stations, [&](int index, const Cue& cue) {
        std::uint16_t socket = Socket;
        if (!IpxInstalled() || IpxOpenSocket(socket) != 0) return std::string("no socket");
        cue.Ready();
        cue.WaitGo();
        std::uint8_t node[6], p[33];
        ipxtest::OwnNode(node);
        for (int k = 0; k < Each; ++k) {
            MakePacket(Socket, node, static_cast<std::uint8_t>(index + 1), static_cast<std::uint8_t>(k), 7,
                       p);
            IpxSendPacket(p);
        }
        return Collect(Stations * Each, 10);
    });
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Stations));
    std::multiset<std::string> all;
    for (int i = 1; i <= Stations; ++i)
        for (int k = 0; k < Each; ++k) all.insert(std::to_string(i) + "." + std::to_string(k) + ".7");
    for (const std::string& line : lines) {
        EXPECT_EQ(Words(line), all) << line;
        // One sender's packets arrive in the order it sent them.
        std::istringstream in(line);
        int last[Stations + 1] = {-1, -1, -1, -1};
        for (std::string w; in >> w;) {
            const int from = std::stoi(w), k = std::stoi(w.substr(w.find('.') + 1));
            EXPECT_EQ(k, last[from] + 1) << line;
            last[from] = k;
        }
    }
}
