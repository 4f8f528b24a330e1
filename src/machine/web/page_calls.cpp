// What the browser's machine asks of its page: each call is one of page.js's functions.
#include <emscripten.h>

#include "machine/detail/parts.h"
#include "machine/files/folders.h"
#include "machine/web/page.h"

// clang-format off
EM_JS(void, drell_slept, (double ms, double late), { Module.drell.slept(ms, late); });
// Module.drell is tested before its canvas, so without that object the answer is 0 instead of a
// script error.
EM_JS(int, drell_page_has_canvas, (), { return Module.drell && Module.drell.canvas ? 1 : 0; });
EM_JS(void, drell_canvas_put, (const std::uint8_t* rgba, int w, int h), { Module.drell.put(rgba, w, h); });
EM_JS(int, drell_canvas_get, (std::uint8_t* rgba, int w, int h), { return Module.drell.get(rgba, w, h); });
EM_JS(void, drell_full_screen, (), { Module.drell.fullScreen(true); });
// The pointers arrive in the script as plain offsets into the program's memory, so codeSize must
// go along to tell it how much room code has.
EM_JS(int, drell_next_event, (int* numbers, char* code, int codeSize), {
    return Module.drell.nextEvent(numbers, code, codeSize);
});
EM_JS(void, drell_offer_newest_shot, (const char* folder), { Module.drell.offerNewestShot(UTF8ToString(folder)); });
// clang-format on

namespace machine::web {

// A deadline already past skips the loop, yet its lateness is still reported.
void WaitUntil(std::uint64_t nanos) {
    const double start = emscripten_get_now();
    // The page's timers come late more often than the system's, so the last 3 ms are spun.
    std::uint64_t now = detail::TimeNanos();
    // Sleeping only above 4 ms keeps the whole-millisecond sleep at 1 or more: with 10 ms left it
    // asks for 7, then looks at the clock again.
    for (; now < nanos; now = detail::TimeNanos())
        if (nanos - now > 4000000) emscripten_sleep(static_cast<unsigned>((nanos - now - 3000000) / 1000000));
    // The loop ends with now at or past nanos, so the unsigned difference cannot wrap; 250000 ns
    // late is passed as 0.25 ms.
    drell_slept(emscripten_get_now() - start, (now - nanos) / 1e6);
}

void PageTurn() {
    const double start = emscripten_get_now();
    // Even a sleep of zero returns to the browser's event loop, which lets queued listeners run.
    emscripten_sleep(0);
    drell_slept(emscripten_get_now() - start, 0);
}

bool PageHasCanvas() {
    return drell_page_has_canvas() != 0;
}

void CanvasPut(const std::uint8_t* rgba, int width, int height) {
    drell_canvas_put(rgba, width, height);
}

bool CanvasGet(std::uint8_t* rgba, int width, int height) {
    return drell_canvas_get(rgba, width, height) != 0;
}

void AskFullScreen() {
    drell_full_screen();
}

bool NextPageEvent(PageEvent& event) {
    int numbers[5] = {0, 0, 0, 0, 0};
    const int kind = drell_next_event(numbers, event.Code, sizeof event.Code);
    if (kind == 0) return false;
    // Zero is taken by "no event", so kinds come one higher than the enumerators: 1 is KeyDown, 6
    // is Blur.
    event.Kind = static_cast<PageEvent::Type>(kind - 1);
    event.X = numbers[0];
    event.Y = numbers[1];
    event.Width = numbers[2];
    event.Height = numbers[3];
    event.Button = numbers[4];
    return true;
}

void OfferNewestShot() {
    drell_offer_newest_shot(PlayerFolder().c_str());
}

} // namespace machine::web
