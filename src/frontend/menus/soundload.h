// Loading the effect samples and the music into the sound service, at start-up and again
// when the main menu switches sound back on after both switches were off.
#pragma once

// Loads the twelve samples and "music.dat", starts the music, sets the volumes and the sound
// mode from the settings. Does nothing while effects and music are both off.
void LoadSoundAndMusic();

// The sound mode that the two switches give: 0 both on, 1 music only, 2 effects only, 3 neither.
unsigned SoundModeFor(bool effects, bool music);

// The settings' volume as the music and effects levels of the sound service (master full).
void ApplyVolume();

// The volume as the sound service takes it (a byte; values read from a file may lie outside).
unsigned char VolumeLevel();
