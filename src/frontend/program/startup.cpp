#include "frontend/program/startup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "battle/state/state.h"
#include "battle/view/sprites.h"
#include "frontend/games/demo.h"
#include "frontend/menus/gamepads.h"
#include "frontend/menus/soundload.h"
#include "frontend/program/settings_file.h"
#include "frontend/screens/intro.h"
#include "frontend/screens/menus.h"
#include "graphics/images.h"
#include "graphics/modes.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "link/net/netdriver.h"
#include "machine/files/folders.h"
#include "machine/machine.h"
#include "machine/pc/console.h"
#include "machine/runtime/runerror.h"
#include "services/keyboard.h"
#include "services/settings.h"
#include "services/xms.h"
#include "sound/service.h"

bool StartupConsole = false;
bool NetworkSocketOpen = false;

namespace {

// Once the settings are read, closing the window ends through ShutDown, which saves them.
bool SettingsRead = false;

void Say(const char* line) {
    machine::ConsoleWriteLine(line);
}

// ---- Steps filled in by the parts that own them -------------------------------------------

// Settings from "config.dat" (first-run questions, "config2.dat" as the fallback).
void ReadConfiguration() {
    LoadSettings();
}
// With sound on: the card's settings from BLASTER, "ss3.cfg", or the help lines and a key.
void PrepareSoundCard() {
    std::uint16_t port = 0;
    std::uint8_t irq = 0, dma = 0, high = 0;
    if (ReadBlasterSettings(port, irq, dma, high)) {
        WriteSoundConfig(port, irq, dma);
        return;
    }
    Say("Cannot detect sound blaster attributes!");
    Say("Make sure you have the following line in your autoexec.bat");
    Say("SET BLASTER=A220 I5 D1");
    Say("with of course with numbers 220,5,1 replaced with");
    Say("your baseio,interrupt and dma respectively");
    Say("");
    Say("Press any key");
    ReadKey();
    Say("Using default Sound Blaster settings... (cross fingers)");
}
// Effects and music (LoadSoundAndMusic).
void LoadSound() {
    LoadSoundAndMusic();
}
// The opening show at 320 x 200.
void PlayIntroShow() {
    PlayIntro();
}
// Mouse driver set-up and removal (graphics layer).
void StartMouse() {
    InitMouse();
}
void StopMouse() {
    RemoveMouse();
}
// The sound service's release: samples, music.
void ReleaseSound() {
    if (Settings.SoundEffects) ReleaseSamples();
    if (Settings.Music) {
        StopMusic();
        FreeModule();
    }
}
// "config.dat" written from Settings.
void WriteConfiguration() {
    SaveSettings();
}
// The network game's socket.
void CloseNetworkSocket() { CloseNetLink(); }

} // namespace

void InitFonts() {
    InitText();
    RegisterFont(GameFont);
    SelectFont(2);
}

void ReserveShipImageBlocks() {
    if (AllocateShipImageBlocks()) return;
    RemoveKeyboardHandler();
    Say("Drellvane requires about 3 megabyte of extended (XMS) memory!");
    machine::Halt(0);
}

bool DataFilesPresent() {
    // Where none of the game's own files is, the game was started outside its data folder and
    // every screen would stay black. A folder holding some of them is the data folder: what
    // is missing or damaged there is named as it is loaded, and the game goes on as it would.
    static const char* const Names[] = {"pal3.pal",  "pal1.pal", "level.dat", "title.dat",
                                        "back.dat",  "qox.dat",  "music.dat"};
    std::error_code ec;
    for (const char* name : Names)
        if (std::filesystem::exists(machine::ReadPath(name), ec)) return true;
    std::fprintf(stderr,
                 "drellvane: the data file %s is not in %s; point the game at its data folder with --data DIR\n",
                 Names[0], machine::DataFolder().c_str());
    return false;
}

void StartUp() {
    StartupConsole = true;
    Say("LOADING...");

    ReserveShipImageBlocks();

    ReadConfiguration();
    SettingsRead = true;
    // From here on the pads steer the menus and fly the battles.
    InstallPadHooks();
    PadsForMenus();
    if (Settings.Music || Settings.SoundEffects) PrepareSoundCard();

    // The current palette buffer is the global CurrentPalette: nothing to obtain.
    Say("Initializing Video Card...");
    LoadSound();

    SetMode(0, 320);
    StartupConsole = false;
    SetDoubleBuffer(201);
    SetStartAddress(0, 0);
    SetClipRect(0, 0, 80, 200);
    StartMouse();
    InitFonts();

    BuildTrigTables();
    PlaceHomeworlds();

    NetworkSocketOpen = false;
    // A warp or a demo from the command line goes straight to its battles.
    if (!CommandLineGame()) PlayIntroShow();

    SetMode(1, 320);
    SetDoubleBuffer(241);
    SetStartAddress(0, 0);
    SetClipRect(0, 0, 80, 240);
    InitFonts();

    for (int n = 1; n <= 56; ++n) PrepareSprite(n);
}

void ShutDown(int exitCode) {
    // From here on closing the window has nothing left to do.
    machine::SetCloseHandler(nullptr);
    FadeOut(10);
    RemoveKeyboardHandler();
    StopMouse();
    SetTextMode();
    if (Settings.SoundEffects || Settings.Music) ReleaseSound();
    // The palette buffer is released with the program.
    Say("THANKYOU FOR PLAYING DRELLVANE...");
    Say("");
    FreeShipImageBlocks();
    WriteConfiguration();
    if (NetworkSocketOpen) CloseNetworkSocket();
    EndProgram(exitCode);
}

void EndProgram(int exitCode) {
    if (exitCode == 0) machine::Halt(0);
    // Halt's codes are run errors; a run that failed its purpose (a check) ends like a
    // normal one, with its own exit code.
    std::fflush(stdout);
    machine::MachineStop();
    std::exit(exitCode);
}

void CloseWindowRequested() {
    if (SettingsRead) ShutDown();
    // Closed during start-up: the settings may not even have been read, so nothing is saved.
    machine::SetCloseHandler(nullptr);
    RemoveKeyboardHandler();
    StopMouse();
    FreeShipImageBlocks();
    machine::Halt(0);
}
