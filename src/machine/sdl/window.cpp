// The window: SDL2 shows the frame store (or the text screen) at 4:3 with nearest-pixel
// scaling and turns the keyboard and mouse into the PC's events.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/pads/detail/backend.h"
#include "machine/pc/input.h"
#include "machine/pc/video.h"

namespace machine::detail {

namespace {

SDL_Window* TheWindow = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* Texture = nullptr;
std::uint32_t Pixels[640 * 400];
int ShownWidth = 320, ShownHeight = 240;
SDL_Rect Target{0, 0, 960, 720};

struct KeyMap {
    SDL_Scancode From;
    std::uint8_t Make;
    bool Extended;
};

// Set-1 make codes of the PC keyboard by key position.
constexpr KeyMap Keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false},
    {SDL_SCANCODE_1, 0x02, false},
    {SDL_SCANCODE_2, 0x03, false},
    {SDL_SCANCODE_3, 0x04, false},
    {SDL_SCANCODE_4, 0x05, false},
    {SDL_SCANCODE_5, 0x06, false},
    {SDL_SCANCODE_6, 0x07, false},
    {SDL_SCANCODE_7, 0x08, false},
    {SDL_SCANCODE_8, 0x09, false},
    {SDL_SCANCODE_9, 0x0A, false},
    {SDL_SCANCODE_0, 0x0B, false},
    {SDL_SCANCODE_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 0x10, false},
    {SDL_SCANCODE_W, 0x11, false},
    {SDL_SCANCODE_E, 0x12, false},
    {SDL_SCANCODE_R, 0x13, false},
    {SDL_SCANCODE_T, 0x14, false},
    {SDL_SCANCODE_Y, 0x15, false},
    {SDL_SCANCODE_U, 0x16, false},
    {SDL_SCANCODE_I, 0x17, false},
    {SDL_SCANCODE_O, 0x18, false},
    {SDL_SCANCODE_P, 0x19, false},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
    {SDL_SCANCODE_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 0x1D, false},
    {SDL_SCANCODE_A, 0x1E, false},
    {SDL_SCANCODE_S, 0x1F, false},
    {SDL_SCANCODE_D, 0x20, false},
    {SDL_SCANCODE_F, 0x21, false},
    {SDL_SCANCODE_G, 0x22, false},
    {SDL_SCANCODE_H, 0x23, false},
    {SDL_SCANCODE_J, 0x24, false},
    {SDL_SCANCODE_K, 0x25, false},
    {SDL_SCANCODE_L, 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false},
    {SDL_SCANCODE_Z, 0x2C, false},
    {SDL_SCANCODE_X, 0x2D, false},
    {SDL_SCANCODE_C, 0x2E, false},
    {SDL_SCANCODE_V, 0x2F, false},
    {SDL_SCANCODE_B, 0x30, false},
    {SDL_SCANCODE_N, 0x31, false},
    {SDL_SCANCODE_M, 0x32, false},
    {SDL_SCANCODE_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 0x38, false},
    {SDL_SCANCODE_SPACE, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
    {SDL_SCANCODE_F1, 0x3B, false},
    {SDL_SCANCODE_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 0x3F, false},
    {SDL_SCANCODE_F6, 0x40, false},
    {SDL_SCANCODE_F7, 0x41, false},
    {SDL_SCANCODE_F8, 0x42, false},
    {SDL_SCANCODE_F9, 0x43, false},
    {SDL_SCANCODE_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
    {SDL_SCANCODE_KP_7, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x49, false},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false},
    {SDL_SCANCODE_KP_4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x4D, false},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false},
    {SDL_SCANCODE_KP_1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x51, false},
    {SDL_SCANCODE_KP_0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false},
    {SDL_SCANCODE_F11, 0x57, false},
    {SDL_SCANCODE_KP_ENTER, 0x1C, true},
    {SDL_SCANCODE_RCTRL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    {SDL_SCANCODE_RALT, 0x38, true},
    {SDL_SCANCODE_HOME, 0x47, true},
    {SDL_SCANCODE_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x49, true},
    {SDL_SCANCODE_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x4D, true},
    {SDL_SCANCODE_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x50, true},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, 0x53, true},
};

const KeyMap* Find(SDL_Scancode s) {
    for (const KeyMap& k : Keys)
        if (k.From == s) return &k;
    return nullptr;
}

// The largest 4:3 rectangle in the window, centred.
void PlaceTarget() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(Renderer, &w, &h);
    int tw = w, th = w * 3 / 4;
    if (th > h) {
        th = h;
        tw = h * 4 / 3;
    }
    Target = {(w - tw) / 2, (h - th) / 2, tw, th};
}

// Full screen is the desktop-sized kind, with the window moved over the whole display and
// sized to it first: on an X server without a window manager the full-screen request alone
// changes nothing there while SDL takes the window for screen-sized, so the picture came out
// cropped (and stayed so after switching back). Leaving it puts the window back as it was.
bool FullScreen = false;
SDL_Rect Windowed{0, 0, 0, 0};

void SetFullScreen(bool on) {
    if (on == FullScreen) return;
    if (on) {
        SDL_GetWindowPosition(TheWindow, &Windowed.x, &Windowed.y);
        SDL_GetWindowSize(TheWindow, &Windowed.w, &Windowed.h);
        SDL_Rect display{};
        const int index = SDL_GetWindowDisplayIndex(TheWindow);
        if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0) {
            SDL_SetWindowPosition(TheWindow, display.x, display.y);
            SDL_SetWindowSize(TheWindow, display.w, display.h);
        }
        SDL_SetWindowFullscreen(TheWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(TheWindow, 0);
        if (Windowed.w > 0 && Windowed.h > 0) {
            SDL_SetWindowSize(TheWindow, Windowed.w, Windowed.h);
            SDL_SetWindowPosition(TheWindow, Windowed.x, Windowed.y);
        }
    }
    FullScreen = on;
    PlaceTarget();
}

void Draw() {
    WindowConvert();
    WindowUpload();
    WindowCompose();
}

// The mouse as its events tell it (not as SDL's state is when the event is handled: a press
// and its release that arrive together would then never be seen pressed).
int MouseScreenX = 0, MouseScreenY = 0;
std::uint16_t MouseButtons = 0;
std::uint16_t HeldReleases = 0;         // buttons released in the retrace they went down in
std::uint32_t PressedAt[3] = {0, 0, 0}; // retrace of each button's last press

void MouseAt(int windowX, int windowY) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(TheWindow, &ww, &wh);
    SDL_GetRendererOutputSize(Renderer, &ow, &oh);
    int mx = windowX, my = windowY;
    if (ww > 0 && wh > 0) { // window points to renderer pixels (high-DPI screens)
        mx = mx * ow / ww;
        my = my * oh / wh;
    }
    MouseScreenX = Target.w > 0 ? (mx - Target.x) * ShownWidth / Target.w : 0;
    MouseScreenY = Target.h > 0 ? (my - Target.y) * ShownHeight / Target.h : 0;
    PostMouse(MouseScreenX, MouseScreenY, MouseButtons);
}

// A click shorter than a frame (a touchpad tap) is held until a whole retrace has passed since
// it went down, so the game, which looks at the buttons once a frame, sees it as a click held
// for one frame: a tap taken in as a retrace wait begins is still down when the wait returns
// at the next retrace.
bool HeldYet(int index) {
    return RetraceCount() - PressedAt[index] < 2;
}

void MouseButton(std::uint8_t sdlButton, bool down) {
    const int index = sdlButton == SDL_BUTTON_LEFT ? 0 : sdlButton == SDL_BUTTON_RIGHT ? 1 : -1;
    if (index < 0) return;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << index);
    if (down) {
        if (HeldReleases & bit) { // a second tap within the frame: the first one ends first
            HeldReleases = static_cast<std::uint16_t>(HeldReleases & ~bit);
            MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~bit);
            PostMouse(MouseScreenX, MouseScreenY, MouseButtons);
        }
        MouseButtons |= bit;
        PressedAt[index] = RetraceCount();
    } else if (HeldYet(index)) {
        HeldReleases |= bit;
        return;
    } else {
        MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~bit);
    }
    PostMouse(MouseScreenX, MouseScreenY, MouseButtons);
}

void ReleaseHeldClicks() {
    if (HeldReleases == 0) return;
    for (int index = 0; index < 2; ++index)
        if ((HeldReleases & (1u << index)) && !HeldYet(index)) {
            MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~(1u << index));
            HeldReleases = static_cast<std::uint16_t>(HeldReleases & ~(1u << index));
            PostMouse(MouseScreenX, MouseScreenY, MouseButtons);
        }
}

void ReleaseAllKeys() {
    for (int m = 1; m < 128; ++m)
        if (KeyHeld(static_cast<std::uint8_t>(m))) PostKey(static_cast<std::uint8_t>(m), false);
}

} // namespace

bool WindowOpen(bool fullscreen, int scale, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // Without a display SDL falls back to drawing nowhere; unless asked for by name that is
    // not a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && driver &&
        (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
         !std::strcmp(driver, "evdev"))) {
        error = "no display found";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (scale < 1) scale = 1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    TheWindow = SDL_CreateWindow("Drellvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                 240 * scale, SDL_WINDOW_RESIZABLE);
    if (!TheWindow) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    Renderer = SDL_CreateRenderer(TheWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!Renderer) Renderer = SDL_CreateRenderer(TheWindow, -1, SDL_RENDERER_SOFTWARE);
    if (Renderer)
        Texture =
            SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 400);
    if (!Renderer || !Texture) {
        error = SDL_GetError();
        WindowClose();
        return false;
    }
    SDL_SetWindowMinimumSize(TheWindow, 320, 240);
    SDL_ShowCursor(SDL_DISABLE); // the game draws its own pointer
    PadsSdlStart();
    FullScreen = false;
    if (fullscreen) SetFullScreen(true);
    Draw();
    SDL_RenderPresent(Renderer);
    return true;
}

void WindowConvert() {
    RenderVisibleArgb(Pixels, 640, ShownWidth, ShownHeight);
}

void WindowUpload() {
    if (!Texture) return;
    const SDL_Rect source{0, 0, ShownWidth, ShownHeight};
    SDL_UpdateTexture(Texture, &source, Pixels, 640 * 4);
}

void WindowCompose() {
    if (!Renderer) return;
    const SDL_Rect source{0, 0, ShownWidth, ShownHeight};
    PlaceTarget();
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Renderer);
    SDL_RenderCopy(Renderer, Texture, &source, &Target);
}

std::uint64_t Flips = 0;
std::uint64_t FlipTimes[64];

void WindowFlip() {
    if (!Renderer) return;
    SDL_RenderPresent(Renderer);
    FlipTimes[Flips++ % 64] = TimeNanos();
}

std::uint64_t WindowFlips() {
    return Flips;
}

std::uint64_t WindowFlipTime(std::uint64_t n) {
    return n < Flips && Flips - n <= 64 ? FlipTimes[n % 64] : 0;
}

bool WindowIsOpen() {
    return TheWindow != nullptr;
}

void WindowPresent() {
    if (!TheWindow) return;
    Draw();
    WindowFlip();
}

bool WindowReadBack(std::uint8_t* rgb, int width, int height) {
    if (!TheWindow) return false;
    Draw();
    if (ShownWidth != width || ShownHeight != height) return false;
    static std::uint32_t back[4096 * 3072];
    if (Target.w > 4096 || Target.h > 3072) return false;
    const bool ok =
        SDL_RenderReadPixels(Renderer, &Target, SDL_PIXELFORMAT_ARGB8888, back, Target.w * 4) == 0;
    SDL_RenderPresent(Renderer);
    if (!ok) return false;
    // Each screen pixel is read at the centre of the rectangle it covers in the window.
    for (int y = 0; y < height; ++y) {
        const int wy = static_cast<int>((2LL * y + 1) * Target.h / (2LL * height));
        for (int x = 0; x < width; ++x) {
            const int wx = static_cast<int>((2LL * x + 1) * Target.w / (2LL * width));
            const std::uint32_t p = back[static_cast<std::size_t>(wy) * Target.w + wx];
            std::uint8_t* o = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
        }
    }
    return true;
}

void WindowPoll() {
    if (!TheWindow) return;
    ReleaseHeldClicks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: RequestClose(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                ReleaseAllKeys(); // no key stays stuck
                NoteFocusLost();
            }
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) RequestClose();
            // The letterbox follows every change of size, so the mouse maps right at once.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) PlaceTarget();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            if (down && e.key.repeat) break; // the keyboard's own repeat is ours
            if (down && e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
                SetFullScreen(!FullScreen);
                break;
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_F12) {
                if (down) ScreenshotKey();
                break;
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_PAUSE) {
                if (down) PostPauseKey();
                break;
            }
            if (const KeyMap* k = Find(e.key.keysym.scancode)) PostKey(k->Make, down, k->Extended);
            break;
        }
        case SDL_MOUSEMOTION: MouseAt(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            MouseAt(e.button.x, e.button.y);
            MouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        default: PadsSdlEvent(e); break;
        }
    }
}

void WindowClose() {
    PadsSdlStop();
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (TheWindow) SDL_DestroyWindow(TheWindow);
    Texture = nullptr;
    Renderer = nullptr;
    if (TheWindow) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    TheWindow = nullptr;
}

} // namespace machine::detail
