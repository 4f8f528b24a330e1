// The window in a browser page: the frame goes onto the page's canvas (sized at 4:3 by the
// page), and the page's key and mouse events become the PC's scan codes and mouse state.
// The page's listeners only queue what happened; the queue is read here at every intake, so
// events arrive where the game waits, as they do in the SDL window.
#include <cstring>

#include "machine/pc/clock.h"
#include "machine/detail/parts.h"
#include "machine/pc/input.h"
#include "machine/machine.h"
#include "machine/pc/video.h"
#include "machine/web/page.h"

namespace machine::detail {

namespace {

bool Open = false;
alignas(4) std::uint8_t Rgba[640 * 400 * 4];
std::uint32_t Argb[640 * 400];
int ShownWidth = 320, ShownHeight = 240;
std::uint64_t LastTurn = 0; // real time (µs) of the page's last turn here

struct KeyMap {
    const char* Code; // KeyboardEvent.code: the key's position, whatever it types
    std::uint8_t Make;
    bool Extended;
};

// Set-1 make codes of the PC keyboard by key position.
constexpr KeyMap Keys[] = {
    {"Escape", 0x01, false},
    {"Digit1", 0x02, false},
    {"Digit2", 0x03, false},
    {"Digit3", 0x04, false},
    {"Digit4", 0x05, false},
    {"Digit5", 0x06, false},
    {"Digit6", 0x07, false},
    {"Digit7", 0x08, false},
    {"Digit8", 0x09, false},
    {"Digit9", 0x0A, false},
    {"Digit0", 0x0B, false},
    {"Minus", 0x0C, false},
    {"Equal", 0x0D, false},
    {"Backspace", 0x0E, false},
    {"Tab", 0x0F, false},
    {"KeyQ", 0x10, false},
    {"KeyW", 0x11, false},
    {"KeyE", 0x12, false},
    {"KeyR", 0x13, false},
    {"KeyT", 0x14, false},
    {"KeyY", 0x15, false},
    {"KeyU", 0x16, false},
    {"KeyI", 0x17, false},
    {"KeyO", 0x18, false},
    {"KeyP", 0x19, false},
    {"BracketLeft", 0x1A, false},
    {"BracketRight", 0x1B, false},
    {"Enter", 0x1C, false},
    {"ControlLeft", 0x1D, false},
    {"KeyA", 0x1E, false},
    {"KeyS", 0x1F, false},
    {"KeyD", 0x20, false},
    {"KeyF", 0x21, false},
    {"KeyG", 0x22, false},
    {"KeyH", 0x23, false},
    {"KeyJ", 0x24, false},
    {"KeyK", 0x25, false},
    {"KeyL", 0x26, false},
    {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},
    {"Backquote", 0x29, false},
    {"ShiftLeft", 0x2A, false},
    {"Backslash", 0x2B, false},
    {"KeyZ", 0x2C, false},
    {"KeyX", 0x2D, false},
    {"KeyC", 0x2E, false},
    {"KeyV", 0x2F, false},
    {"KeyB", 0x30, false},
    {"KeyN", 0x31, false},
    {"KeyM", 0x32, false},
    {"Comma", 0x33, false},
    {"Period", 0x34, false},
    {"Slash", 0x35, false},
    {"ShiftRight", 0x36, false},
    {"NumpadMultiply", 0x37, false},
    {"AltLeft", 0x38, false},
    {"Space", 0x39, false},
    {"CapsLock", 0x3A, false},
    {"F1", 0x3B, false},
    {"F2", 0x3C, false},
    {"F3", 0x3D, false},
    {"F4", 0x3E, false},
    {"F5", 0x3F, false},
    {"F6", 0x40, false},
    {"F7", 0x41, false},
    {"F8", 0x42, false},
    {"F9", 0x43, false},
    {"F10", 0x44, false},
    {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false},
    {"Numpad7", 0x47, false},
    {"Numpad8", 0x48, false},
    {"Numpad9", 0x49, false},
    {"NumpadSubtract", 0x4A, false},
    {"Numpad4", 0x4B, false},
    {"Numpad5", 0x4C, false},
    {"Numpad6", 0x4D, false},
    {"NumpadAdd", 0x4E, false},
    {"Numpad1", 0x4F, false},
    {"Numpad2", 0x50, false},
    {"Numpad3", 0x51, false},
    {"Numpad0", 0x52, false},
    {"NumpadDecimal", 0x53, false},
    {"F11", 0x57, false},
    {"NumpadEnter", 0x1C, true},
    {"ControlRight", 0x1D, true},
    {"NumpadDivide", 0x35, true},
    {"AltRight", 0x38, true},
    {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true},
    {"End", 0x4F, true},
    {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
};

const KeyMap* Find(const char* code) {
    for (const KeyMap& k : Keys)
        if (!std::strcmp(k.Code, code)) return &k;
    return nullptr;
}

// The mouse as its events tell it. A click shorter than a frame (a touchpad tap) is held until
// a whole retrace has passed since it went down, so the game, which looks at the buttons once
// a frame, sees it, as in the SDL window.
int MouseX = 0, MouseY = 0;
std::uint16_t MouseButtons = 0;
std::uint16_t HeldReleases = 0;
std::uint32_t PressedAt[2] = {0, 0};

bool HeldYet(int index) {
    return RetraceCount() - PressedAt[index] < 2;
}

void MouseButton(int index, bool down) {
    if (index < 0 || index > 1) return;
    const auto bit = static_cast<std::uint16_t>(1u << index);
    if (down) {
        if (HeldReleases & bit) {
            HeldReleases = static_cast<std::uint16_t>(HeldReleases & ~bit);
            MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~bit);
            PostMouse(MouseX, MouseY, MouseButtons);
        }
        MouseButtons |= bit;
        PressedAt[index] = RetraceCount();
    } else if (HeldYet(index)) {
        HeldReleases |= bit;
        return;
    } else {
        MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~bit);
    }
    PostMouse(MouseX, MouseY, MouseButtons);
}

void ReleaseHeldClicks() {
    for (int index = 0; index < 2; ++index)
        if ((HeldReleases & (1u << index)) && !HeldYet(index)) {
            MouseButtons = static_cast<std::uint16_t>(MouseButtons & ~(1u << index));
            HeldReleases = static_cast<std::uint16_t>(HeldReleases & ~(1u << index));
            PostMouse(MouseX, MouseY, MouseButtons);
        }
}

void ReleaseAllKeys() {
    for (int m = 1; m < 128; ++m)
        if (KeyHeld(static_cast<std::uint8_t>(m))) PostKey(static_cast<std::uint8_t>(m), false);
}

void Draw() {
    WindowConvert();
    WindowUpload();
}

// F12 in a page: the shot is kept with the player's files and offered as a download.
void ShotForDownload() {
    ScreenshotKey();
    web::OfferNewestShot();
}

} // namespace

bool WindowOpen(bool fullscreen, int, std::string& error) {
    if (!web::PageHasCanvas()) {
        error = "the page has no canvas";
        return false;
    }
    Open = true;
    web::PadsStart();
    web::SoundStart();
    if (fullscreen) web::AskFullScreen();
    Draw();
    return true;
}

void WindowConvert() {
    RenderVisibleArgb(Argb, 640, ShownWidth, ShownHeight);
    // 0xAARRGGBB into the canvas's byte order R, G, B, A: one word a pixel (little-endian).
    auto* out = reinterpret_cast<std::uint32_t*>(Rgba);
    for (int y = 0; y < ShownHeight; ++y) {
        const std::uint32_t* in = Argb + y * 640;
        for (int x = 0; x < ShownWidth; ++x) {
            const std::uint32_t p = in[x];
            *out++ = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
}

void WindowUpload() {
    if (Open) web::CanvasPut(Rgba, ShownWidth, ShownHeight);
}

// The page scales the canvas itself (CSS, nearest pixel), so there is nothing to compose.
void WindowCompose() {}

std::uint64_t Flips = 0;
std::uint64_t FlipTimes[64];

void WindowFlip() {
    if (!Open) return;
    FlipTimes[Flips++ % 64] = TimeNanos();
}

std::uint64_t WindowFlips() {
    return Flips;
}

std::uint64_t WindowFlipTime(std::uint64_t n) {
    return n < Flips && Flips - n <= 64 ? FlipTimes[n % 64] : 0;
}

bool WindowIsOpen() {
    return Open;
}

void WindowPresent() {
    if (!Open) return;
    Draw();
    WindowFlip();
}

bool WindowReadBack(std::uint8_t* rgb, int width, int height) {
    if (!Open) return false;
    Draw();
    if (ShownWidth != width || ShownHeight != height) return false;
    static std::uint8_t back[640 * 400 * 4];
    if (!web::CanvasGet(back, width, height)) return false;
    for (int p = 0; p < width * height; ++p) std::memcpy(rgb + 3 * p, back + 4 * p, 3);
    return true;
}

void WindowPoll() {
    // Whatever waits without sleeping (a loop on KeyPressed, a long computation between
    // retraces) still lets the page run now and then: events only come in while it does.
    // On the virtual clock (headless, a time demo) rarely, so that the page's turns do not
    // weigh in what is measured.
    const std::uint64_t every = VirtualTime() ? 250000 : 20000;
    if (RealTimeMicros() - LastTurn > every) {
        web::PageTurn();
        LastTurn = RealTimeMicros();
    }
    if (!Open) return;
    ReleaseHeldClicks();
    web::PageEvent e;
    while (web::NextPageEvent(e)) {
        switch (e.Kind) {
        case web::PageEvent::Blur:
            // As the window's focus: the keys let go, and a battle that may pause does.
            ReleaseAllKeys();
            NoteFocusLost();
            break;
        case web::PageEvent::KeyDown:
        case web::PageEvent::KeyUp: {
            const bool down = e.Kind == web::PageEvent::KeyDown;
            if (!std::strcmp(e.Code, "F12")) {
                if (down) ShotForDownload();
                break;
            }
            if (!std::strcmp(e.Code, "Pause")) {
                if (down) PostPauseKey();
                break;
            }
            if (const KeyMap* k = Find(e.Code)) PostKey(k->Make, down, k->Extended);
            break;
        }
        case web::PageEvent::MouseMove:
        case web::PageEvent::MouseDown:
        case web::PageEvent::MouseUp:
            if (e.Width > 0 && e.Height > 0) {
                MouseX = e.X * ShownWidth / e.Width;
                MouseY = e.Y * ShownHeight / e.Height;
            }
            if (e.Kind == web::PageEvent::MouseMove)
                PostMouse(MouseX, MouseY, MouseButtons);
            else
                MouseButton(e.Button, e.Kind == web::PageEvent::MouseDown);
            break;
        }
    }
    web::PadsPoll();
}

void WindowClose() {
    if (Open) web::PadsStop();
    Open = false;
}

} // namespace machine::detail
