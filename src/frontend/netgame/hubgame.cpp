#include "frontend/netgame/hubgame.h"

#include <cstdio>
#include <string>
#include <vector>

#include "battle/io/input.h"
#include "battle/setup/setup.h"
#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "frontend/games/linkscreen.h"
#include "frontend/netgame/hubbattle.h"
#include "frontend/netgame/networkgame.h"
#include "frontend/screens/screens.h"
#include "frontend/screens/textio.h"
#include "graphics/modes.h"
#include "link/hub/netoption.h"
#include "link/hub/server.h"
#include "link/hub/station.h"
#include "link/net/netjoin.h"
#include "machine/net/port_mapping.h"
#include "machine/options.h"
#include "services/settings.h"

namespace {

using hub::StartHubInBackground;
using hub::StopBackgroundHub;

// The hub of a hosting station: in this process, on its own thread, for one game.
bool StartHostedHub(std::uint16_t port, std::string& error) {
    StopBackgroundHub(); // one left from an earlier game
    return StartHubInBackground(HubOptions(port), error);
}

// The hosting station asks its home router to open the hub's port to the internet, and tells
// its player once what friends should give to --net join: (or why there is nothing to give).
class HostPortMapping {
  public:
    void Begin(std::uint16_t port) {
        Port = port;
        Shown = false;
        if (machine::Options.NoPortMapping) {
            Said = {"Port mapping is off (--no-port-mapping): friends on the internet need UDP port " +
                    std::to_string(port) + " open on your router"};
            return;
        }
        Said.clear();
        std::string error;
        if (!Mapping.Begin(port, error)) Said = Failed(error);
    }
    // Shows the answer once it is there.
    void Tick() {
        if (Shown) return;
        if (Said.empty()) {
            const machine::PortMappingState st = Mapping.Check();
            if (st.What == machine::PortMappingState::Phase::Done)
                Said = {"Port mapping made (" + std::string(machine::PortMappingMethodName(st.Method)) +
                            "): friends join with --net join:" + st.PublicAddress + ":" +
                            std::to_string(st.ExternalPort),
                        "(on this network: --net join:" + st.LocalAddress + ":" + std::to_string(Port) + ")"};
            else if (st.What == machine::PortMappingState::Phase::Failed)
                Said = Failed(st.Reason);
            else
                return;
        }
        for (const std::string& line : Said) ShowOnTextScreen({LinkEventKind::Line, line});
        for (const std::string& line : Said) std::fprintf(stderr, "drellvane: network: %s\n", line.c_str());
        Shown = true;
    }
    void End() { Mapping.Remove(); }

  private:
    std::vector<std::string> Failed(const std::string& why) const {
        return {"No port mapping could be made: " + why,
                "Friends can join if UDP port " + std::to_string(Port) +
                    " is opened on your router; otherwise run drellvane --serve on a public machine"};
    }
    machine::PortMapping Mapping;
    std::uint16_t Port = 0;
    std::vector<std::string> Said;
    bool Shown = false;
};

HostPortMapping& HostMapping() {
    static HostPortMapping mapping;
    return mapping;
}

// The battle once the roster stands; its announcement.
void PlayBattle(hub::Station& station, const NetRoster& roster, std::uint8_t ownClass) {
    TakeNetRoster(roster);
    PlugHubIntoBattle(station, roster.Count);
    FightNetworkBattle(ownClass, HubBattleStarts, HubBattleEnds);
    UnplugHub();
}

} // namespace

hub::HubServerOptions HubOptions(std::uint16_t port) {
    hub::HubServerOptions o;
    o.Port = port;
    o.Password = machine::Options.NetPassword;
    // With prediction --net-delay is the station's own local delay: the hub in a player's
    // process then measures the delay the sends cover; a hub of no player takes it as it is.
    o.FixedDelay = machine::Options.NetPredict && !machine::Options.Serve ? 0 : machine::Options.NetDelay;
    return o;
}

void PlayHubGame() {
    PlayEffect(8);
    LinkMaster = true;
    const std::uint8_t ownClass = ObjectTable[1].Class;
    hub::NetMode mode;
    std::string error;
    hub::ParseNetMode(machine::Options.Net, mode, error); // checked at start
    SetTextMode();
    hub::StationJoin join;
    join.Host = mode.Host;
    join.Port = mode.Port;
    join.Password = machine::Options.NetPassword;
    join.Class = ownClass;
    join.Name = Settings.PlayerName;
    join.ComputerShips = ComputerShips;
    const bool hosting = mode.What == hub::NetMode::Kind::Host;
    LinkOutcome joined = LinkOutcome::Refused;
    NetRoster roster;
    hub::Station station;
    if (hosting && !StartHostedHub(mode.Port, error)) {
        ShowOnTextScreen({LinkEventKind::Refused,
                          "Cannot host a game on UDP port " + std::to_string(mode.Port) + ": " + error});
    } else {
        if (hosting) {
            join.Host = "127.0.0.1";
            HostMapping().Begin(mode.Port);
            join.Tick = [] { HostMapping().Tick(); };
        }
        joined = station.Join(join, roster, ShowOnTextScreen);
    }
    ReturnToGraphics(199);
    LoadPaletteFile("pal1.pal");
    if (joined == LinkOutcome::Done) PlayBattle(station, roster, ownClass);
    ObjectTable[1].Class = ownClass;
    station.Close(hub::HubRefusal::Left);
    if (hosting) {
        StopBackgroundHub();
        HostMapping().End();
    }
}
