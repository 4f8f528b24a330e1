// The network multi-player game: its menu (ship, name, socket and computer ships), the join
// of up to sixteen stations, the battle on every station and each station's announcement.
#pragma once

#include <cstdint>
#include <string>

// Entered from the main menu with GameKind already 5; returns after redrawing the main menu.
void RunNetworkGame();
void DrawNetworkMenu();
// The name screen for PlayerName ("Captain Quenmarl" when left empty).
void EnterNetworkName();

// One frame's action of the network menu for button `pick`.
void NetworkMenuAct(std::int16_t pick);

// The socket number a typed line gives: decimal, 0 when it is not a number, low 16 bits kept.
std::uint16_t SocketFromLine(const std::string& line);

// What each station says after a network battle: for its own side.
std::string NetworkBattleAnnouncement();

// After a network battle: each station's last word, on the screen (and with --trace on
// standard error, for whoever compares the stations), then the fade.
void AnnounceNetworkBattle(const std::string& text);

struct NetRoster;
// The join's roster into the battle's slots and ComputerShips.
void TakeNetRoster(const NetRoster& roster);

// A network battle once its link is plugged in (the ring's or the hub's): set up, fought and
// announced on this station, player 1's class given back. `begins`, when given, runs after
// the set-up and says whether the battle may start (the hub waits there for every station);
// `ends` runs after the last frame.
void FightNetworkBattle(std::uint8_t ownClass, bool (*begins)() = nullptr, void (*ends)() = nullptr);
