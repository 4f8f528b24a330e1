// How the machine under the game is set up: read from the command line by the program entry
// (one table there, which also prints --help) before the machine starts. The game itself
// reads no command line; later parts read the fields they act on (demos, warp, links).
#pragma once

#include <cstdint>
#include <string>

namespace machine {

struct OptionsRecord {
    bool Headless = false;
    std::string InputFile; // scripted events
    std::string DataDir;   // change here before anything else
    bool Fullscreen = false;
    int Scale = 3;          // window size, times 320 x 240
    std::string Screenshot; // PNG of the visible frame at exit
    std::string Record;     // demos and traces: acted on by the battle's demo code
    std::string PlayDemo;
    std::string TimeDemo;
    std::string Trace;
    int Warp = 0;         // start at this one-player level (acted on by the campaign)
    std::string AudioOut; // WAV of everything the card played
    std::uint32_t XmsLimitKb = 16384;
    std::uint32_t EmsLimitKb = 4096;
    std::string Crash; // hidden: end with a deliberate fault (segv, fpe, range, alloc)
    // Links.
    std::string Com[5];          // what stands behind COM1..COM4 (index 1..4); empty: nothing
    std::uint32_t LinkTimeoutSec = 15; // a link silent this long (real seconds) is lost
    bool Realtime = false;       // headless: the retrace clock keeps real time
    std::string Ipx = "lan";     // the IPX stand-in: "lan", "lan:ADDRESS", "peers:LIST" or "off"
    // The internet mode (a hub over ENet): "off" (the IPX stand-in), "host[:PORT]" or
    // "join:HOST[:PORT]", checked before start.
    std::string Net = "off";
    bool Serve = false;             // --serve: only the hub, headless, no player
    std::uint16_t ServePort = 34460;
    int NetDelay = 0;               // the input delay in frames, fixed (0: the hub chooses); with
                                    // prediction this station's own local delay
    bool NetPredict = true;         // internet battles run ahead with predicted remote inputs
    std::string NetPassword;        // the word a hub asks for and a station proves
    bool NoPortMapping = false;     // the hosting station asks its router for no port
    // Gamepads.
    bool NoRumble = false;
    // A one-player or one-keyboard battle pauses when the window loses the focus.
    bool FocusPause = true;
};

extern OptionsRecord Options;

} // namespace machine
