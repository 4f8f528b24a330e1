// The main menu: every kind of game, the ship editors and the configuration rows (sound
// effects, music, game speed and volume), which take effect at once.
#pragma once

#include <cstdint>

// Composes the main menu on BackgroundPage, shows it and fades it in.
void DrawMainMenu();
// The main menu until Esc.
void MainMenu();

// What a pick of button `pick` does in the main menu (one frame's action).
void MainMenuAct(std::int16_t pick);

// The volume for a pick of the track at pointer x: 30..255.
std::int16_t VolumeAt(std::uint16_t pointerX);
// Sets the volume bar (button 15) from Settings.Volume; never wider than the track.
void SetVolumeBar();
