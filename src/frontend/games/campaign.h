// The one-player campaign: its menu (keys, level password, ENGAGE) and the run of levels
// from the start level until a level is lost or the last one is won.
#pragma once

#include <cstdint>
#include <string>

// The level the next campaign starts at (1 whenever the menu is entered from the main menu).
extern std::int16_t StartLevel;

// Number of levels of the campaign (one per stored password).
constexpr int CampaignLevels = 3;

void OnePlayerGame();
void DrawOnePlayerMenu(std::int16_t startLevel);
void EnterPassword(std::int16_t& startLevel);

// The level a typed password starts at: the last level whose password it is, or `current`.
std::int16_t LevelForPassword(const std::string& typed, std::int16_t current);

// Plays the levels from `startLevel` on until one is lost (or abandoned, or cannot be set up)
// or the last level is won. `startLevel` ends as the level last played. Used by the menu's
// ENGAGE and by the command line's warp.
void RunCampaign(std::int16_t& startLevel);
