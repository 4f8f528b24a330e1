#include "machine/pc/input.h"

#include <deque>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/pc/clock.h"
#include "machine/pc/video.h"

namespace machine {

namespace {

// ---- The keyboard controller and the BIOS ------------------------------------------------

struct PortEvent {
    bool HasByte = true;
    std::uint8_t Byte = 0;
    bool HasKeystroke = false;
    Keystroke Stroke;
};

std::deque<PortEvent> Pending; // posted, not yet delivered
std::uint8_t Port60 = 0;
const PortEvent* Serving = nullptr;
KeyboardVector Vector = BiosKeyboardInterrupt;

// The BIOS ring holds 16 words with one always free: 15 keystrokes.
constexpr int QueueCapacity = 15;
std::deque<Keystroke> Queue;

bool Held[128] = {};
// Who holds each key down: bit 0 the keyboard (and scripts' key lines), bit p pad p. The key
// goes down with its first holder and up with its last, so a pad letting go of a key never
// lifts it from under the keyboard, nor the keyboard from under a pad.
std::uint8_t Holders[128] = {};
bool HeldExtended[128] = {};

// Typematic repeat of the last key pressed while it stays down.
constexpr std::uint64_t RepeatDelay = 500000; // µs
constexpr std::uint64_t RepeatPeriod = 92000; // about 10.9 a second
std::uint8_t RepeatKey = 0;
bool RepeatExtended = false;
bool RepeatPlain = false;
std::uint64_t RepeatAt = 0;

// US layout, make codes 0..57: unshifted and shifted characters (0 = none).
constexpr char Plain[58] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9',  '0', '-', '=',  8,
                            9,   'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',  '[', ']', 13,   0,
                            'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z',
                            'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', 0,   '*',  0,   ' '};
constexpr char Shifted[58] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,
                              0,   'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,
                              'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z',
                              'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

bool IsModifier(std::uint8_t make) {
    return make == 0x1D || make == 0x2A || make == 0x36 || make == 0x38 || make == 0x3A || make == 0x45 ||
           make == 0x46;
}

// `plain`: the keystroke of the key alone, whatever modifiers are held (a pad's buttons are not
// keys beside Shift, Ctrl or Alt, even when another of its buttons holds one of those down).
Keystroke StrokeFor(std::uint8_t make, bool extended, bool plain = false) {
    Keystroke k;
    k.Scan = make;
    const bool shift = !plain && (Held[0x2A] || Held[0x36]);
    const bool ctrl = !plain && Held[0x1D];
    const bool alt = !plain && Held[0x38];
    if (extended) {
        if (make == 0x1C) k.Char = 13;  // grey Enter
        if (make == 0x35) k.Char = '/'; // grey slash
        return k;
    }
    if (make < 58) {
        const char plain = Plain[make];
        if (alt) return k;
        if (ctrl) {
            if (plain >= 'a' && plain <= 'z')
                k.Char = static_cast<std::uint8_t>(plain - 'a' + 1);
            else if (make == 0x1C)
                k.Char = 10;
            else if (make == 0x0E)
                k.Char = 127;
            else if (make == 0x01)
                k.Char = 27;
            return k;
        }
        k.Char = static_cast<std::uint8_t>(shift ? Shifted[make] : Plain[make]);
        return k;
    }
    if (make == 0x4A) k.Char = '-';
    if (make == 0x4E) k.Char = '+';
    return k; // function, cursor and keypad keys carry no character
}

void Deliver(const PortEvent& e) {
    if (!e.HasByte) {
        if (static_cast<int>(Queue.size()) < QueueCapacity) Queue.push_back(e.Stroke);
        return;
    }
    Port60 = e.Byte;
    Serving = &e;
    if (Vector) Vector();
    Serving = nullptr;
}

// ---- Mouse ----------------------------------------------------------------------------

struct MouseEvent {
    int X, Y;
    std::uint16_t Buttons;
};
std::deque<MouseEvent> MouseEvents;
MouseState Mouse;
int RangeX1 = 0, RangeY1 = 0, RangeX2 = 639, RangeY2 = 399;
MouseEventRoutine MouseRoutine = nullptr;
std::uint16_t MouseMask = 0;

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

std::uint8_t KeyboardPort() {
    return Port60;
}
KeyboardVector GetKeyboardVector() {
    return Vector;
}
void SetKeyboardVector(KeyboardVector v) {
    Vector = v;
}

void BiosKeyboardInterrupt() {
    if (Serving && Serving->HasKeystroke && static_cast<int>(Queue.size()) < QueueCapacity)
        Queue.push_back(Serving->Stroke);
}

bool KeyboardQueueReady() {
    TakeInAll();
    if (!Queue.empty()) return true;
    // A program that polls the keyboard in a loop lets time pass: a quarter of a millisecond
    // per empty poll, so a headless run moves on and a windowed one does not burn a core.
    if (VirtualTime())
        AdvanceVirtualTime(250);
    else
        detail::SleepUntil(detail::TimeNanos() + 250000);
    return false;
}

Keystroke KeyboardQueueRead() {
    for (;;) {
        TakeInAll();
        if (!Queue.empty()) {
            const Keystroke k = Queue.front();
            Queue.pop_front();
            return k;
        }
        WaitRetrace();
    }
}

void KeyboardQueueFlush() {
    Queue.clear();
}

int KeyboardQueueCount() {
    return static_cast<int>(Queue.size());
}

bool KeyboardQueuePeek(Keystroke& k) {
    if (Queue.empty()) return false;
    k = Queue.front();
    return true;
}

void PostPauseKey() {
    PostKeystroke(0, PauseScan);
}

void PostKey(std::uint8_t make, bool down, bool extended) {
    PostKeyAs(0, make, down, extended);
}

void PostKeyAs(int holder, std::uint8_t make, bool down, bool extended) {
    make &= 0x7F;
    if (make == 0 || holder < 0 || holder > 7) return;
    const auto bit = static_cast<std::uint8_t>(1u << holder);
    const std::uint8_t before = Holders[make];
    if (down) {
        Holders[make] = static_cast<std::uint8_t>(before | bit);
        if (before & ~bit) return; // already down for someone else: nothing to press
    } else {
        if (!(before & bit)) return; // a release of a key this holder does not hold means nothing
        Holders[make] = static_cast<std::uint8_t>(before & ~bit);
        if (Holders[make] != 0) return; // still held by another
        extended = HeldExtended[make];
    }
    if (extended) Pending.push_back({true, 0xE0, false, {}});
    PortEvent e;
    e.Byte = static_cast<std::uint8_t>(down ? make : make | 0x80);
    if (down) {
        e.Stroke = StrokeFor(make, extended, holder != 0);
        e.HasKeystroke = !IsModifier(make);
        HeldExtended[make] = extended;
    }
    Held[make] = down;
    Pending.push_back(e);
    if (down) {
        RepeatKey = make;
        RepeatExtended = extended;
        RepeatPlain = holder != 0;
        RepeatAt = TimeMicros() + RepeatDelay;
    } else if (make == RepeatKey) {
        RepeatKey = 0;
    }
}

void PostKeystroke(std::uint8_t ch, std::uint8_t scan) {
    PortEvent e;
    e.HasByte = false;
    e.Stroke = {ch, scan};
    Pending.push_back(e);
}

bool KeyHeld(std::uint8_t make) {
    return Held[make & 0x7F];
}

void TakeInEvents() {
    if (RepeatKey != 0 && Held[RepeatKey]) {
        const std::uint64_t now = TimeMicros();
        while (RepeatAt <= now) {
            if (RepeatExtended) Pending.push_back({true, 0xE0, false, {}});
            PortEvent e;
            e.Byte = RepeatKey;
            e.Stroke = StrokeFor(RepeatKey, RepeatExtended, RepeatPlain);
            e.HasKeystroke = !IsModifier(RepeatKey);
            Pending.push_back(e);
            RepeatAt += RepeatPeriod;
        }
    }
    while (!Pending.empty()) {
        const PortEvent e = Pending.front();
        Pending.pop_front();
        Deliver(e);
    }
    while (!MouseEvents.empty()) {
        const MouseEvent m = MouseEvents.front();
        MouseEvents.pop_front();
        const auto x = static_cast<std::int16_t>(Clamp(m.X, RangeX1, RangeX2));
        const auto y = static_cast<std::int16_t>(Clamp(m.Y, RangeY1, RangeY2));
        std::uint16_t events = 0;
        if (x != Mouse.X || y != Mouse.Y) events |= 1;
        const std::uint16_t changed = m.Buttons ^ Mouse.Buttons;
        if (changed & 1) events |= (m.Buttons & 1) ? 2 : 4;
        if (changed & 2) events |= (m.Buttons & 2) ? 8 : 16;
        Mouse = {x, y, m.Buttons};
        if (MouseRoutine && (events & MouseMask)) MouseRoutine(events, Mouse.Buttons, x, y);
    }
}

bool MousePresent() {
    return true;
}
MouseState MouseRead() {
    return Mouse;
}

void MouseMoveTo(int x, int y) {
    Mouse.X = static_cast<std::int16_t>(Clamp(x, RangeX1, RangeX2));
    Mouse.Y = static_cast<std::int16_t>(Clamp(y, RangeY1, RangeY2));
}

void MouseSetRange(int x1, int y1, int x2, int y2) {
    RangeX1 = x1 < x2 ? x1 : x2;
    RangeX2 = x1 < x2 ? x2 : x1;
    RangeY1 = y1 < y2 ? y1 : y2;
    RangeY2 = y1 < y2 ? y2 : y1;
    MouseMoveTo(Mouse.X, Mouse.Y);
}

void SetMouseEventRoutine(MouseEventRoutine routine, std::uint16_t mask) {
    MouseRoutine = mask ? routine : nullptr;
    MouseMask = routine ? mask : 0;
}

void PostMouse(int x, int y, std::uint16_t buttons) {
    MouseEvents.push_back({x, y, buttons});
}

} // namespace machine
