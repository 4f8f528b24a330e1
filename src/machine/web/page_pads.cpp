// Gamepads in a page: the browser's Gamepad API, read at every intake. A pad in the standard
// layout is pad 1 when it is the first one seen, pad 2 the next, as SDL's controllers are;
// rumble goes to the pad's own actuator where the browser has one.
#include <emscripten.h>

#include <cstdio>

#include "machine/pads/pads.h"
#include "machine/pads/detail/backend.h"
#include "machine/web/page.h"

// clang-format off
// Four numbers for each of the page's first `slots` pads: present (1 or 0), the buttons
// pressed as PadButton bits, and the left stick's x and y in -32768..32767.
EM_JS(void, drell_pads_read, (int* out, int slots), { Module.drell.readPads(out, slots); });
EM_JS(void, drell_pad_rumble, (int slot, int low, int high, int ms), {
    Module.drell.rumble(slot, low / 65535, high / 65535, ms);
});
// clang-format on

namespace machine::web {

namespace {

constexpr int Slots = 8; // the browser's gamepad indices that are watched

struct Seen {
    int Pad = 0; // the machine's pad number, 0: none
    int Buttons = 0;
    int X = 0, Y = 0;
};
Seen Slot[Slots];
bool Started = false;

int SlotOf(int pad) {
    for (int s = 0; s < Slots; ++s)
        if (Slot[s].Pad == pad) return s;
    return -1;
}

void Rumble(int pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms) {
    const int s = SlotOf(pad);
    if (s >= 0) drell_pad_rumble(s, low, high, static_cast<int>(ms));
}

void Unplug(Seen& seen) {
    std::fprintf(stderr, "drellvane: gamepad %d unplugged\n", seen.Pad);
    PostPadPresent(seen.Pad, false);
    seen = Seen{};
}

} // namespace

void PadsStart() {
    Started = true;
}

void PadsPoll() {
    if (!Started) return;
    int now[Slots * 4] = {};
    drell_pads_read(now, Slots);
    for (int s = 0; s < Slots; ++s) {
        Seen& seen = Slot[s];
        const int* n = now + 4 * s;
        if (!n[0]) {
            if (seen.Pad) Unplug(seen);
            continue;
        }
        if (!seen.Pad) {
            const int pad = detail::PadFreeNumber();
            if (pad == 0) continue;
            seen = Seen{pad, 0, 0, 0};
            std::fprintf(stderr, "drellvane: gamepad %d plugged in\n", pad);
            PostPadPresent(pad, true);
            detail::PadSetRumbleRoute(pad, Rumble);
        }
        for (int b = 0; b < PadButtons; ++b)
            if (((n[1] ^ seen.Buttons) >> b) & 1)
                PostPadButton(seen.Pad, static_cast<PadButton>(b), (n[1] >> b) & 1);
        if (n[2] != seen.X) PostPadAxis(seen.Pad, PadAxis::LeftX, n[2]);
        if (n[3] != seen.Y) PostPadAxis(seen.Pad, PadAxis::LeftY, n[3]);
        seen.Buttons = n[1];
        seen.X = n[2];
        seen.Y = n[3];
    }
}

void PadsStop() {
    for (Seen& seen : Slot)
        if (seen.Pad) Unplug(seen);
    Started = false;
}

} // namespace machine::web
