// The settings files: "config.dat" (the player's, rewritten at every normal end) and
// "config2.dat" (the defaults, read when "config.dat" gives player 1 no key), 37 text lines
// each; and "ss3.cfg", the sound service's configuration, written from the BLASTER values.
#pragma once

#include <cstdint>
#include <string>

// Reads one settings file into Settings, line by line, asking the first-run questions when
// its line 4 reads "UNKNOWN". A file that cannot be opened reads as empty texts and zeros.
void ReadSettingsFile(const std::string& name);

// "config.dat", falling back to "config2.dat" when player 1's anticlockwise key is 0.
void LoadSettings();

// Writes "config.dat" in full. The lines go to a temporary file first, which is then renamed
// over the old one, so that a failure half way never leaves a cut settings file behind.
// False when the file could not be written (the old file is then left as it was).
bool SaveSettings();
// SaveSettings when the record differs from what was last read or written (where the host
// may end the program without a shutdown, the browser page).
bool SaveSettingsIfChanged();

// The 37 lines of Settings exactly as SaveSettings writes them (CR LF after every line).
std::string SettingsText();

// Writes "ss3.cfg" for a card at base port `port` (the BLASTER digits read as decimal).
bool WriteSoundConfig(std::uint16_t port, std::uint8_t irq, std::uint8_t dma);
// Its contents, byte for byte.
std::string SoundConfigText(std::uint16_t port, std::uint8_t irq, std::uint8_t dma);
