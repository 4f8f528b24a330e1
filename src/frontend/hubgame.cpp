#include "frontend/hubgame.h"

#include <cstdio>

#include "battle/camera.h"
#include "battle/input.h"
#include "battle/loop.h"
#include "battle/setup.h"
#include "battle/sprites.h"
#include "battle/state.h"
#include "frontend/battlewait.h"
#include "frontend/hubbattle.h"
#include "frontend/linkscreen.h"
#include "frontend/networkgame.h"
#include "frontend/outofstep.h"
#include "frontend/screens.h"
#include "frontend/textio.h"
#include "graphics/modes.h"
#include "link/hub/netoption.h"
#include "link/hub/server.h"
#include "link/hub/station.h"
#include "link/netjoin.h"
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

// The battle once the roster stands; its announcement.
void PlayBattle(hub::Station& station, const NetRoster& roster, std::uint8_t ownClass) {
    TakeNetRoster(roster);
    PlugHubIntoBattle(station, roster.Count);
    if (SetUpBattle() && HubBattleStarts()) {
        LoadPaletteFile("pal1.pal");
        CameraStep();
        {
            const BattleWaitScreen waits;
            RunBattle();
        }
        HubBattleEnds();
        const std::string apart = OutOfStepBattleEnds();
        ObjectTable[1].Class = ownClass;
        BattleState.LastKey = 32;
        AnnounceNetworkBattle(!apart.empty()    ? apart
                              : BattleLink.Lost ? LinkLostText
                                                : NetworkBattleAnnouncement());
    } else {
        ObjectTable[1].Class = ownClass;
        BattleState.LastKey = 32;
        AnnounceNetworkBattle(BattleLink.Lost ? LinkLostText : "Can't find network or network error");
    }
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
        if (hosting) join.Host = "127.0.0.1";
        joined = station.Join(join, roster, ShowOnTextScreen);
    }
    ReturnToGraphics(199);
    LoadPaletteFile("pal1.pal");
    if (joined == LinkOutcome::Done) PlayBattle(station, roster, ownClass);
    ObjectTable[1].Class = ownClass;
    station.Close(hub::HubRefusal::Left);
    if (hosting) StopBackgroundHub();
}
