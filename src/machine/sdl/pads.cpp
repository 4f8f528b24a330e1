// The window's gamepads: SDL's game controllers, plugged in and out while the program runs.
//
// For tests of this whole path the environment variable DRELLVANE_VIRTUAL_PADS=N attaches N
// of SDL's virtual game controllers at start-up and hands them the input script's pad lines,
// so a scripted button goes through SDL's controller events like a real one; their rumble
// requests are written to standard error.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/pads/detail/backend.h"
#include "machine/pads/pads.h"
#include "machine/pc/video.h"

namespace machine::detail {

namespace {

bool Started = false;

// Which controller is which pad.
struct Device {
    SDL_GameController* Controller = nullptr;
    SDL_JoystickID Instance = -1;
};
Device Devices[MaxPads + 1];

// The test's virtual controllers, by their pad number in the script.
struct Virtual {
    bool Attached = false;
    SDL_Joystick* Joystick = nullptr; // our own handle, for setting its buttons and axes
    SDL_JoystickID Instance = -1;
    int Number = 0;
};
Virtual Virtuals[MaxPads + 1];
int VirtualCount = 0;

bool ButtonFor(Uint8 sdl, PadButton& b) {
    switch (sdl) {
    case SDL_CONTROLLER_BUTTON_A: b = PadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: b = PadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: b = PadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: b = PadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: b = PadButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_START: b = PadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: b = PadButton::LeftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: b = PadButton::RightShoulder; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: b = PadButton::DpUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: b = PadButton::DpDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: b = PadButton::DpLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: b = PadButton::DpRight; return true;
    default: return false;
    }
}

SDL_GameControllerButton SdlButton(PadButton b) {
    return SDL_GameControllerGetButtonFromString(PadButtonName(b));
}

int PadOf(SDL_JoystickID instance) {
    for (int pad = 1; pad <= MaxPads; ++pad)
        if (Devices[pad].Controller && Devices[pad].Instance == instance) return pad;
    return 0;
}

void RumbleDevice(int pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms) {
    if (pad >= 1 && pad <= MaxPads && Devices[pad].Controller)
        SDL_GameControllerRumble(Devices[pad].Controller, low, high, ms);
}

// Opens the controller at device index `index` as the lowest free pad, unless it is open
// already or every pad is taken.
void Open(int index) {
    if (!SDL_IsGameController(index)) return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0 || PadOf(instance) != 0) return;
    const int pad = PadFreeNumber();
    if (pad == 0) return;
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return;
    Devices[pad] = {c, instance};
    SDL_GameControllerSetPlayerIndex(c, pad - 1);
    const char* name = SDL_GameControllerName(c);
    std::fprintf(stderr, "drellvane: gamepad %d plugged in: %s\n", pad, name ? name : "(no name)");
    PostPadPresent(pad, true);
    PadSetRumbleRoute(pad, RumbleDevice);
}

void Close(int pad) {
    std::fprintf(stderr, "drellvane: gamepad %d unplugged\n", pad);
    SDL_GameControllerClose(Devices[pad].Controller);
    Devices[pad] = {};
    PostPadPresent(pad, false);
}

// ---- Virtual controllers for tests ------------------------------------------------------

int SDLCALL VirtualRumble(void* userdata, Uint16 low, Uint16 high) {
    const auto* v = static_cast<const Virtual*>(userdata);
    std::fprintf(stderr, "drellvane: virtual pad %d rumble %u %u at retrace %u\n", v->Number,
                 static_cast<unsigned>(low), static_cast<unsigned>(high),
                 static_cast<unsigned>(RetraceCount()));
    return 0;
}

void AttachVirtual(int number) {
    Virtual& v = Virtuals[number];
    if (v.Attached) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.button_mask = (1u << desc.nbuttons) - 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.name = "Drellvane test pad";
    desc.userdata = &v;
    desc.Rumble = VirtualRumble;
    v.Number = number;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        std::fprintf(stderr, "drellvane: cannot attach virtual pad %d: %s\n", number, SDL_GetError());
        return;
    }
    v.Joystick = SDL_JoystickOpen(index);
    if (!v.Joystick) {
        SDL_JoystickDetachVirtual(index);
        return;
    }
    v.Instance = SDL_JoystickInstanceID(v.Joystick);
    v.Attached = true;
    // The triggers rest at one end, not in the middle.
    SDL_JoystickSetVirtualAxis(v.Joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(v.Joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
}

void DetachVirtual(int number) {
    Virtual& v = Virtuals[number];
    if (!v.Attached) return;
    SDL_JoystickClose(v.Joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == v.Instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    v = {};
}

// The script's pad lines move the virtual controllers; SDL's own events then do the rest.
void VirtualScript(const PadScriptLine& line) {
    if (line.Pad < 1 || line.Pad > VirtualCount) return;
    if (line.What == PadScriptLine::Unplug) {
        DetachVirtual(line.Pad);
        return;
    }
    AttachVirtual(line.Pad); // a pad unplugged by the script comes back at its next line
    Virtual& v = Virtuals[line.Pad];
    if (!v.Attached) return;
    if (line.What == PadScriptLine::Button)
        SDL_JoystickSetVirtualButton(v.Joystick, SdlButton(static_cast<PadButton>(line.Index)),
                                     line.Value ? SDL_PRESSED : SDL_RELEASED);
    else
        SDL_JoystickSetVirtualAxis(v.Joystick,
                                   line.Index == static_cast<int>(PadAxis::LeftX) ? SDL_CONTROLLER_AXIS_LEFTX
                                                                                  : SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(line.Value));
}

} // namespace

void PadsSdlStart() {
    if (Started) return;
    // Pads keep working when the window is not in front (a second player's pad must not stop
    // because the first clicked elsewhere, and a window under a bare X server may never get
    // the focus).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "drellvane: gamepads are not available: %s\n", SDL_GetError());
        return;
    }
    Started = true;
    // Controllers already plugged in arrive as SDL_CONTROLLERDEVICEADDED events.
    if (const char* n = std::getenv("DRELLVANE_VIRTUAL_PADS")) {
        const int count = std::atoi(n);
        VirtualCount = count < 0 ? 0 : count > MaxPads ? MaxPads : count;
        for (int k = 1; k <= VirtualCount; ++k) AttachVirtual(k);
        if (VirtualCount > 0) PadSetScriptRoute(VirtualScript);
    }
}

bool PadsSdlEvent(const SDL_Event& e) {
    if (!Started) return false;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: Open(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
        if (const int pad = PadOf(e.cdevice.which)) {
            Close(pad);
            // A controller that found every pad taken gets the place that came free.
            for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadButton b;
        if (const int pad = PadOf(e.cbutton.which); pad && ButtonFor(e.cbutton.button, b))
            PostPadButton(pad, b, e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        const int pad = PadOf(e.caxis.which);
        if (pad && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) PostPadAxis(pad, PadAxis::LeftX, e.caxis.value);
        if (pad && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) PostPadAxis(pad, PadAxis::LeftY, e.caxis.value);
        return true;
    }
    default: return false;
    }
}

void PadsSdlStop() {
    if (!Started) return;
    for (int pad = 1; pad <= MaxPads; ++pad)
        if (Devices[pad].Controller) Close(pad);
    for (int k = 1; k <= VirtualCount; ++k) DetachVirtual(k);
    PadSetScriptRoute(nullptr);
    VirtualCount = 0;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    Started = false;
}

} // namespace machine::detail
