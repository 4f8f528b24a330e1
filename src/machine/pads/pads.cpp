// Gamepads turned into key presses.
#include "machine/pads/pads.h"

#include <cstdio>

#include "machine/detail/parts.h"
#include "machine/options.h"
#include "machine/pads/detail/backend.h"
#include "machine/pc/input.h"

namespace machine {

namespace {

// One pad's inputs and the keys they hold down. The Post functions write Button, Axis and Stick,
// and Settle then brings Holding and Count in line with them. For each key code 1 to 127, Count
// equals the number of controls whose Holding has that code, so Holding must change only together
// with Hold and LetGo.
struct Pad {
    bool Present = false;
    bool Button[PadButtons] = {};
    int Axis[PadAxes] = {};
    // The stick's four directions (by PadControl: up, down, left, right), each with its own
    // memory of being pushed (the dead zone lets go lower than it pushes).
    bool Stick[4] = {};
    PadKeys Keys;
    PadKey Holding[PadControls];        // the key each control holds down now
    bool WaitRelease[PadControls] = {}; // a button held across new keys: ignored until let go
    std::uint8_t Count[128] = {};       // how many of this pad's controls hold each key
    PadRumbleRecord Rumble;
    detail::PadRumbleRoute RumbleRoute = nullptr;
};

// Indexed by pad number from 1; entry 0 stays unused, as 0 means "no pad" in PadFreeNumber. Check
// numbers from outside with Valid first.
Pad Pads[MaxPads + 1];
detail::PadScriptRoute ScriptRoute = nullptr;

// The order must follow PadButton's values, because the lookups turn an index straight into a
// PadButton and back.
constexpr const char* ButtonNames[PadButtons] = {
    "a",    "b",      "x",      "y",      "back", "start", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright"};
constexpr const char* AxisNames[PadAxes] = {"leftx", "lefty"};

bool Valid(int pad) {
    return pad >= 1 && pad <= MaxPads;
}

// Relies on the four directions coming first in PadControl, with Right the last of them.
// ControlsHeld uses the same numbers to index Stick, which has just four entries.
bool IsDirection(int control) {
    return control <= static_cast<int>(PadControl::Right);
}

bool Pressed(const Pad& p, PadButton b) {
    return p.Button[static_cast<int>(b)];
}

bool& StickPushed(Pad& p, PadControl direction) {
    return p.Stick[static_cast<int>(direction)];
}

// The button behind each control, by PadControl; the four directions have the stick too.
constexpr PadButton ButtonOf[PadControls] = {PadButton::DpUp,
                                             PadButton::DpDown,
                                             PadButton::DpLeft,
                                             PadButton::DpRight,
                                             PadButton::A,
                                             PadButton::B,
                                             PadButton::X,
                                             PadButton::Y,
                                             PadButton::Back,
                                             PadButton::Start,
                                             PadButton::LeftShoulder,
                                             PadButton::RightShoulder};

// Whether each control is held, from the buttons and the stick.
void ControlsHeld(const Pad& p, bool held[PadControls]) {
    for (int c = 0; c < PadControls; ++c) held[c] = Pressed(p, ButtonOf[c]) || (IsDirection(c) && p.Stick[c]);
}

// Several controls may share a key, and only the first to hold it posts the press. With two
// controls on one key, Count goes 0 to 1 and posts, then 1 to 2 and posts nothing. Make 0 stands
// for no key, and codes above 127 would fall outside Count.
void Hold(int pad, const PadKey& k) {
    Pad& p = Pads[pad];
    if (k.Make == 0 || k.Make > 127) return;
    if (p.Count[k.Make]++ == 0) PostKeyAs(pad, k.Make, true, k.Extended);
}

// The counterpart of Hold: Count going 2 to 1 posts nothing, 1 to 0 posts the release. The test
// for zero keeps the unsigned count from wrapping to 255.
void LetGo(int pad, const PadKey& k) {
    Pad& p = Pads[pad];
    if (k.Make == 0 || k.Make > 127 || p.Count[k.Make] == 0) return;
    if (--p.Count[k.Make] == 0) PostKeyAs(pad, k.Make, false, k.Extended);
}

// Two empty keys are equal whatever their Extended flags say.
bool SameKey(const PadKey& a, const PadKey& b) {
    return a.Make == b.Make && (a.Make == 0 || a.Extended == b.Extended);
}

// Brings the keys held in line with the controls held.
void Settle(int pad) {
    Pad& p = Pads[pad];
    bool held[PadControls];
    ControlsHeld(p, held);
    for (int c = 0; c < PadControls; ++c) {
        // The wait ends as soon as the control is seen let go, or the pad is gone; the next press
        // then counts again.
        if (!held[c] || !p.Present) p.WaitRelease[c] = false;
        const bool on = held[c] && p.Present && !p.WaitRelease[c];
        const PadKey want = on ? p.Keys.Key[c] : PadKey{};
        // Controls whose key has not changed are passed over, so Settle may be called after any
        // event without posting repeats.
        if (SameKey(want, p.Holding[c])) continue;
        // The old key goes up before the new one goes down. Either may be the empty key, which
        // both calls ignore.
        LetGo(pad, p.Holding[c]);
        Hold(pad, want);
        p.Holding[c] = want;
    }
}

// A direction starts at PadStickPush and ends only below PadStickLetGo; between the two it keeps
// its state, so a stick trembling near the edge does not stutter the key. Negative values are left
// and up. Both directions are judged at each move, so a jump from -32768 to 32767 ends Left and
// starts Right in one event.
void StickMoved(Pad& p, PadAxis axis, int value) {
    p.Axis[static_cast<int>(axis)] = value;
    const bool across = axis == PadAxis::LeftX;
    bool& less = StickPushed(p, across ? PadControl::Left : PadControl::Up);
    bool& more = StickPushed(p, across ? PadControl::Right : PadControl::Down);
    less = less ? value <= -PadStickLetGo : value <= -PadStickPush;
    more = more ? value >= PadStickLetGo : value >= PadStickPush;
}

} // namespace

void PadSetKeys(int pad, const PadKeys& keys) {
    if (!Valid(pad)) return;
    Pad& p = Pads[pad];
    bool held[PadControls];
    ControlsHeld(p, held);
    // Must run before p.Keys is replaced, as it compares old keys with new. If button A is held
    // while its key changes from Enter to Space, Settle releases Enter but does not press Space
    // until A has been let go and pressed again. Directions are exempt and pass to their new keys
    // at once.
    for (int c = 0; c < PadControls; ++c)
        if (held[c] && !IsDirection(c) && !SameKey(keys.Key[c], p.Keys.Key[c])) p.WaitRelease[c] = true;
    p.Keys = keys;
    Settle(pad);
}

PadKeys PadGetKeys(int pad) {
    return Valid(pad) ? Pads[pad].Keys : PadKeys{};
}

bool PadPresent(int pad) {
    return Valid(pad) && Pads[pad].Present;
}

void PadRumble(int pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms) {
    // A request refused here leaves the record untouched too, so Rumble.Count counts only accepted
    // ones.
    if (!Valid(pad) || Options.NoRumble || !Pads[pad].Present) return;
    Pad& p = Pads[pad];
    ++p.Rumble.Count;
    p.Rumble.Low = low;
    p.Rumble.High = high;
    p.Rumble.Ms = ms;
    if (p.RumbleRoute)
        p.RumbleRoute(pad, low, high, ms);
    else // a scripted pad: no motors, so the request is shown
        std::fprintf(stderr, "drellvane: pad %d rumble %u %u for %u ms\n", pad, static_cast<unsigned>(low),
                     static_cast<unsigned>(high), static_cast<unsigned>(ms));
}

// Unplugging does not clear the record; compare Count to tell a new request from an old one.
PadRumbleRecord PadLastRumble(int pad) {
    return Valid(pad) ? Pads[pad].Rumble : PadRumbleRecord{};
}

// Names must match exactly, in lower case. `button` is left alone when none does.
bool PadButtonNamed(const std::string& name, PadButton& button) {
    for (int b = 0; b < PadButtons; ++b)
        if (name == ButtonNames[b]) {
            button = static_cast<PadButton>(b);
            return true;
        }
    return false;
}

bool PadAxisNamed(const std::string& name, PadAxis& axis) {
    for (int a = 0; a < PadAxes; ++a)
        if (name == AxisNames[a]) {
            axis = static_cast<PadAxis>(a);
            return true;
        }
    return false;
}

const char* PadButtonName(PadButton button) {
    const int b = static_cast<int>(button);
    return b >= 0 && b < PadButtons ? ButtonNames[b] : "";
}

const char* PadAxisName(PadAxis axis) {
    const int a = static_cast<int>(axis);
    return a >= 0 && a < PadAxes ? AxisNames[a] : "";
}

void PostPadPresent(int pad, bool present) {
    if (!Valid(pad)) return;
    Pad& p = Pads[pad];
    // A repeated report changes nothing, so PadScript can announce the pad before each of its
    // lines without clearing what it holds.
    if (p.Present == present) return;
    p.Present = present;
    // A pad comes and goes with nothing held: what it held when pulled out is let go.
    for (bool& b : p.Button) b = false;
    for (int& a : p.Axis) a = 0;
    for (bool& s : p.Stick) s = false;
    // The route belongs to the device that left; a pad plugged in later under this number must set
    // its own.
    if (!present) p.RumbleRoute = nullptr;
    // With the inputs cleared, this posts the release of every key the pad still held.
    Settle(pad);
}

void PostPadButton(int pad, PadButton button, bool down) {
    const int b = static_cast<int>(button);
    // Events for a pad not plugged in are dropped, so PostPadPresent has to come first. The range
    // test guards the array against a value cast to PadButton.
    if (!Valid(pad) || !Pads[pad].Present || b < 0 || b >= PadButtons) return;
    Pads[pad].Button[b] = down;
    Settle(pad);
}

void PostPadAxis(int pad, PadAxis axis, int value) {
    const int a = static_cast<int>(axis);
    if (!Valid(pad) || !Pads[pad].Present || a < 0 || a >= PadAxes) return;
    // Clamped to the 16-bit range of an axis: 40000 becomes 32767.
    StickMoved(Pads[pad], axis, value < -32768 ? -32768 : value > 32767 ? 32767 : value);
    Settle(pad);
}

namespace detail {

void PadSetRumbleRoute(int pad, PadRumbleRoute route) {
    if (Valid(pad)) Pads[pad].RumbleRoute = route;
}

// Reserves nothing: the same number comes back until PostPadPresent marks it as plugged in.
int PadFreeNumber() {
    for (int pad = 1; pad <= MaxPads; ++pad)
        if (!Pads[pad].Present) return pad;
    return 0;
}

void PadSetScriptRoute(PadScriptRoute route) {
    ScriptRoute = route;
}

// The words "1", "a", "down" give Pad 1, What Button, Index of A and Value 1. On false, `line` may
// already be partly filled, so it must not be used.
bool ParsePadScriptLine(const std::vector<std::string>& args, PadScriptLine& line, std::string& error) {
    if (args.size() < 2 || args.size() > 3) {
        error = "'pad' takes a pad number, a button or axis, and a state or value";
        return false;
    }
    if (!detail::ParseInt(args[0], 1, MaxPads, line.Pad)) {
        error = "bad pad number '" + args[0] + "' (1 to " + std::to_string(MaxPads) + ")";
        return false;
    }
    PadButton button;
    PadAxis axis;
    // The word counts are part of the match, so "unplug" with a third word, or a button without a
    // state, ends in the last branch.
    if (args[1] == "unplug" && args.size() == 2) {
        line.What = PadScriptLine::Unplug;
    } else if (PadButtonNamed(args[1], button) && args.size() == 3) {
        line.What = PadScriptLine::Button;
        line.Index = static_cast<int>(button);
        if (args[2] != "down" && args[2] != "up") {
            error = "a pad button is 'down' or 'up', not '" + args[2] + "'";
            return false;
        }
        line.Value = args[2] == "down" ? 1 : 0;
    } else if (PadAxisNamed(args[1], axis) && args.size() == 3) {
        line.What = PadScriptLine::Axis;
        line.Index = static_cast<int>(axis);
        if (!detail::ParseInt(args[2], -32768, 32767, line.Value)) {
            error = "bad axis value '" + args[2] + "' (-32768 to 32767)";
            return false;
        }
    } else {
        error = "unknown pad control '" + args[1] + "' or wrong number of arguments";
        return false;
    }
    return true;
}

void PadScript(const PadScriptLine& line) {
    if (!Valid(line.Pad)) return;
    if (ScriptRoute) {
        ScriptRoute(line);
        return;
    }
    // Handled before the pad is announced below, or unplugging an absent pad would plug it in
    // first.
    if (line.What == PadScriptLine::Unplug) {
        PostPadPresent(line.Pad, false);
        return;
    }
    // Needed before the event itself, which would be dropped for an absent pad.
    PostPadPresent(line.Pad, true);
    if (line.What == PadScriptLine::Button)
        PostPadButton(line.Pad, static_cast<PadButton>(line.Index), line.Value != 0);
    else
        PostPadAxis(line.Pad, static_cast<PadAxis>(line.Index), line.Value);
}

} // namespace detail

} // namespace machine
