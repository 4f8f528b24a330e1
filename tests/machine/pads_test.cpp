// Gamepads as key presses: the keys a pad's controls stand for, the stick's dead zone, the
// keyboard and the pads sharing keys, new keys while buttons are held, unplugging, rumble.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/options.h"
#include "machine/pads/detail/backend.h"
#include "machine/pads/pads.h"
#include "machine/pc/clock.h"
#include "machine/pc/input.h"

using namespace machine;

namespace {

// Pad, stick and keyboard events are posted here, and each test then checks which keys they press
// and let go. Posted events wait until TakeInEvents runs. The key changes then pass through the
// keyboard vector, where Record notes each byte and hands on to the BIOS handler. Tests therefore
// see three results: the bytes in Bytes, the held state from KeyHeld and the characters in the
// BIOS queue. The pads, key tables, options and vector are global, so the fixture puts them back
// to a known state before each test.
std::vector<std::uint8_t> Bytes; // what reached the keyboard port, in order

// Stands in for the keyboard interrupt handler. It must go on to the BIOS handler, because the
// tests that read typed characters depend on the keyboard queue being filled.
void Record() {
    Bytes.push_back(KeyboardPort());
    BiosKeyboardInterrupt();
}

// These are press codes, and a release is the same code with bit 7 set: Space goes down as 0x39
// and comes up as 0xB9.
constexpr std::uint8_t Space = 0x39, Ctrl = 0x1D, Up = 0x48, Left = 0x4B, Esc = 0x01, R = 0x13;

// Builds a key table from the listed controls only; the rest stay bound to nothing. The flag in
// each PadKey asks for the 0xE0 prefix of the grey keys.
PadKeys Keys(std::initializer_list<std::pair<PadControl, PadKey>> list) {
    PadKeys k;
    for (const auto& [c, key] : list) k[c] = key;
    return k;
}

struct Pads : ::testing::Test {
    void SetUp() override {
        detail::UseVirtualTime(true);
        for (int p = 1; p <= MaxPads; ++p) {
            PostPadPresent(p, false);
            PadSetKeys(p, PadKeys{});
        }
        // Lets go of keys that an earlier test left down on the keyboard side. Codes stop at 127
        // because bit 7 marks a release.
        for (int m = 1; m < 128; ++m)
            if (KeyHeld(static_cast<std::uint8_t>(m))) PostKey(static_cast<std::uint8_t>(m), false);
        // The clean-up events are taken in before Bytes is cleared and Record installed, so their
        // release bytes can't show up in a test's first Delivered.
        TakeInEvents();
        KeyboardQueueFlush();
        Options.NoRumble = false;
        Bytes.clear();
        SetKeyboardVector(Record);
        // Only posted here: pad 1 is plugged in at the test's first TakeInEvents, ahead of the
        // button events queued behind it.
        PostPadPresent(1, true);
    }
    void TearDown() override { SetKeyboardVector(BiosKeyboardInterrupt); }
    // The bytes delivered since the last call.
    std::vector<std::uint8_t> Delivered() {
        // Events must be taken in before the swap, or the bytes they cause would be counted in the
        // next call.
        TakeInEvents();
        std::vector<std::uint8_t> out;
        out.swap(Bytes);
        return out;
    }
};

} // namespace

TEST_F(Pads, ButtonPressesItsKeyAndTypesItsCharacter) {
    PadSetKeys(1, Keys({{PadControl::A, {Space, false}}, {PadControl::Up, {Up, true}}}));
    PostPadButton(1, PadButton::A, true);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Space}));
    EXPECT_TRUE(KeyHeld(Space));
    ASSERT_EQ(KeyboardQueueCount(), 1);
    EXPECT_EQ(KeyboardQueueRead().Char, ' ');
    PostPadButton(1, PadButton::A, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Space | 0x80}));
    PostPadButton(1, PadButton::DpUp, true);
    PostPadButton(1, PadButton::DpUp, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{0xE0, Up, 0xE0, Up | 0x80})) << "grey keys after E0";
    PostPadButton(1, PadButton::X, true); // bound to nothing
    EXPECT_TRUE(Delivered().empty());
}

TEST_F(Pads, StickHasADeadZoneAndLetsGoLowerThanItPushes) {
    PadSetKeys(1, Keys({{PadControl::Left, {Left, false}}, {PadControl::Right, {0x4D, false}}}));
    struct Step {
        int Value;
        bool Left, Right;
    };
    // The steps run in order and each starts from the state the last one left. At -PadStickLetGo
    // the key is still down only because the step before reached -PadStickPush; one unit nearer
    // the centre lets go. Going from -32768 to 32767 swaps Left for Right in a single event.
    const Step steps[] = {
        {-PadStickPush + 1, false, false},
        {-PadStickPush, true, false},
        {-PadStickLetGo, true, false},
        {-PadStickLetGo + 1, false, false},
        {-32768, true, false},
        {32767, false, true},
        {PadStickLetGo, false, true},
        {PadStickLetGo - 1, false, false},
        {0, false, false},
    };
    for (const Step& s : steps) {
        PostPadAxis(1, PadAxis::LeftX, s.Value);
        TakeInEvents();
        EXPECT_EQ(KeyHeld(Left), s.Left) << s.Value;
        EXPECT_EQ(KeyHeld(0x4D), s.Right) << s.Value;
    }
}

TEST_F(Pads, DpadAndStickHoldOneKeyUntilBothLetGo) {
    PadSetKeys(1, Keys({{PadControl::Up, {Up, false}}}));
    PostPadButton(1, PadButton::DpUp, true);
    // A negative LeftY is up, so the stick joins the D-pad on the same key. The button's release
    // then sends nothing, and 0xC8 comes only once the stick is centred.
    PostPadAxis(1, PadAxis::LeftY, -32768);
    PostPadButton(1, PadButton::DpUp, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Up}));
    PostPadAxis(1, PadAxis::LeftY, 0);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Up | 0x80}));
}

TEST_F(Pads, NeverLiftsAKeyTheKeyboardHoldsNorTheKeyboardOneAPadHolds) {
    PadSetKeys(1, Keys({{PadControl::A, {Ctrl, false}}}));
    PostKey(Ctrl, true);
    PostPadButton(1, PadButton::A, true);
    PostPadButton(1, PadButton::A, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Ctrl})) << "the pad neither pressed again nor let go";
    EXPECT_TRUE(KeyHeld(Ctrl));
    PostPadButton(1, PadButton::A, true);
    PostKey(Ctrl, false);
    EXPECT_TRUE(Delivered().empty());
    EXPECT_TRUE(KeyHeld(Ctrl)) << "the keyboard's release leaves the pad's key down";
    PostPadButton(1, PadButton::A, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Ctrl | 0x80}));
}

TEST_F(Pads, TwoPadsAndTwoControlsOnOneKeyShareIt) {
    // A reverse key may repeat the fire key: the key stays down while either control holds it.
    PadSetKeys(1, Keys({{PadControl::A, {Ctrl, false}}, {PadControl::Down, {Ctrl, false}}}));
    PadSetKeys(2, Keys({{PadControl::A, {Ctrl, false}}}));
    PostPadPresent(2, true);
    PostPadButton(1, PadButton::A, true);
    PostPadButton(1, PadButton::DpDown, true);
    PostPadButton(2, PadButton::A, true);
    PostPadButton(1, PadButton::A, false);
    PostPadButton(1, PadButton::DpDown, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Ctrl}));
    // Pad 2 is the last of three holders, so only its release sends 0x9D.
    PostPadButton(2, PadButton::A, false);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Ctrl | 0x80}));
}

TEST_F(Pads, PadKeysTypeTheirPlainCharacterWhateverModifiersAreHeld) {
    // Firing with Ctrl while the shoulder picks a target must still type "r".
    PadSetKeys(1, Keys({{PadControl::A, {Ctrl, false}}, {PadControl::LeftShoulder, {R, false}}}));
    PostPadButton(1, PadButton::A, true);
    PostPadButton(1, PadButton::LeftShoulder, true);
    TakeInEvents();
    // Ctrl types nothing by itself, so the one queued character comes from R. An ordinary Ctrl+R
    // would give control code 18 instead of "r".
    ASSERT_EQ(KeyboardQueueCount(), 1);
    EXPECT_EQ(KeyboardQueueRead().Char, 'r');
}

TEST_F(Pads, NewKeysMoveAHeldDirectionAtOnceAndAHeldButtonAtItsNextPress) {
    PadSetKeys(1, Keys({{PadControl::A, {Ctrl, false}}, {PadControl::Left, {0x1E, false}}}));
    PostPadButton(1, PadButton::A, true);
    PostPadButton(1, PadButton::DpLeft, true);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Ctrl, 0x1E}));
    PadSetKeys(1, Keys({{PadControl::A, {Space, false}}, {PadControl::Left, {Left, true}}}));
    // No pad event came in between: the new table alone causes these bytes. The direction lets go
    // of 0x1E (0x9E) and presses E0 4B at once, while the button only lets go of Ctrl (0x9D).
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{0x1E | 0x80, 0xE0, Left, Ctrl | 0x80}));
    EXPECT_FALSE(KeyHeld(Space)) << "the held fire button did not become a held Space";
    // This release sends no byte, since Ctrl is already up and Space never went down.
    PostPadButton(1, PadButton::A, false);
    PostPadButton(1, PadButton::A, true);
    EXPECT_EQ(Delivered(), (std::vector<std::uint8_t>{Space}));
}

TEST_F(Pads, UnpluggingLetsGoOfEverythingAndAnAbsentPadPressesNothing) {
    PadSetKeys(1, Keys({{PadControl::A, {Ctrl, false}},
                        {PadControl::Up, {Up, false}},
                        {PadControl::Start, {Esc, false}}}));
    PostPadButton(1, PadButton::A, true);
    PostPadAxis(1, PadAxis::LeftY, -20000);
    TakeInEvents();
    EXPECT_TRUE(KeyHeld(Ctrl) && KeyHeld(Up));
    PostPadPresent(1, false);
    TakeInEvents();
    EXPECT_FALSE(KeyHeld(Ctrl));
    EXPECT_FALSE(KeyHeld(Up));
    EXPECT_FALSE(PadPresent(1));
    PostPadButton(1, PadButton::Start, true);
    TakeInEvents();
    EXPECT_FALSE(KeyHeld(Esc));
    // The button's release was never posted, so Ctrl would come back down here if unplugging kept
    // the old button state.
    PostPadPresent(1, true);
    TakeInEvents();
    EXPECT_FALSE(KeyHeld(Ctrl)) << "a pad comes back with nothing held";
}

TEST_F(Pads, ScriptLinesPlugInTheirPadAndMoveIt) {
    PadSetKeys(2, Keys({{PadControl::Right, {0x4D, false}}}));
    EXPECT_FALSE(PadPresent(2));
    // No PostPadPresent comes first: the axis line itself has to plug in pad 2.
    detail::PadScript({detail::PadScriptLine::Axis, 2, static_cast<int>(PadAxis::LeftX), 30000});
    TakeInEvents();
    EXPECT_TRUE(PadPresent(2));
    EXPECT_TRUE(KeyHeld(0x4D));
    detail::PadScript({detail::PadScriptLine::Unplug, 2, 0, 0});
    TakeInEvents();
    EXPECT_FALSE(PadPresent(2));
    EXPECT_FALSE(KeyHeld(0x4D));
}

TEST_F(Pads, RumbleReachesAPresentPadUnlessTurnedOff) {
    // The count carries over between tests, so it is compared with its earlier value and not with
    // a fixed number.
    const PadRumbleRecord before = PadLastRumble(1);
    PadRumble(1, 100, 200, 150);
    PadRumbleRecord r = PadLastRumble(1);
    EXPECT_EQ(r.Count, before.Count + 1);
    EXPECT_EQ(r.Low, 100);
    EXPECT_EQ(r.High, 200);
    EXPECT_EQ(r.Ms, 150u);
    PadRumble(3, 1, 1, 1); // not plugged in
    EXPECT_EQ(PadLastRumble(3).Count, 0);
    Options.NoRumble = true;
    PadRumble(1, 1, 1, 1);
    EXPECT_EQ(PadLastRumble(1).Count, r.Count) << "--no-rumble";
    Options.NoRumble = false;
}

TEST(PadNames, AreSdlsGameControllerNames) {
    const char* buttons[] = {
        "a",    "b",      "x",      "y",      "back", "start", "leftshoulder", "rightshoulder",
        "dpup", "dpdown", "dpleft", "dpright"};
    // The list must follow the order of PadButton, because the index is checked against the enum
    // value, and it needs at least PadButtons entries.
    for (int b = 0; b < PadButtons; ++b) {
        PadButton found;
        ASSERT_TRUE(PadButtonNamed(buttons[b], found)) << buttons[b];
        EXPECT_EQ(static_cast<int>(found), b);
        EXPECT_STREQ(PadButtonName(found), buttons[b]);
    }
    PadAxis axis;
    EXPECT_TRUE(PadAxisNamed("lefty", axis));
    EXPECT_EQ(axis, PadAxis::LeftY);
    PadButton none;
    // Lookup is case-sensitive: "a" is found above, "A" is not.
    EXPECT_FALSE(PadButtonNamed("A", none));
    EXPECT_FALSE(PadButtonNamed("guide", none));
    EXPECT_FALSE(PadAxisNamed("rightx", axis));
}
