/*
 * Checks the two halves of the key screens: which scan codes may be bound, and how a key is caught
 * from the keyboard. Keys are posted either before CaptureKey is called or, for the modifiers, by
 * a time listener while it waits, since a modifier alone counts only once it is released. Both
 * players' bindings are set before each test because acceptance depends on them.
 */
#include <utility>
#include <vector>

#include "fe_fixture.h"
#include "frontend/menus/keyscreens.h"
#include "graphics/text.h"
#include "services/settings.h"

namespace {
class KeyScreens : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        Settings.Keys[1] = {75, 77, 72, 29, 80, 54};
        Settings.Keys[2] = {30, 32, 17, 42, 16, 31};
    }
    // Holds `make` down (the keystroke arrives with it), captures, releases.
    static std::uint8_t Capture(std::initializer_list<int> held) {
        for (int k : held) machine::PostKey(static_cast<std::uint8_t>(k), true);
        // Called with the keys still down. The releases are posted afterwards and taken in, so
        // that the next capture starts with no key held.
        const std::uint8_t code = CaptureKey();
        for (int k : held) machine::PostKey(static_cast<std::uint8_t>(k), false);
        machine::TakeInEvents();
        return code;
    }
};
} // namespace

TEST_F(KeyScreens, RefusesNoneAndTheTurningFireAndForwardKeysOfBothPlayers) {
    struct Case {
        int Code;
        bool Accepted;
    };
    // Code 0 stands for no key. The other refused codes are bound as left, forward or fire of one
    // of the players; 80, 54, 16 and 31 are bound too but accepted, and 44 is free.
    for (const Case c :
         {Case{0, false}, Case{75, false}, Case{72, false}, Case{29, false}, Case{42, false}, Case{17, false},
          Case{80, true}, Case{54, true}, Case{16, true}, Case{31, true}, Case{44, true}})
        EXPECT_EQ(KeyAcceptable(static_cast<std::uint8_t>(c.Code)), c.Accepted) << c.Code;
}

TEST_F(KeyScreens, CaptureGivesTheHighestHeldBindableKey) {
    EXPECT_EQ(Capture({44}), 44);
    EXPECT_EQ(Capture({44, 46}), 46) << "two keys held: the higher scan code";
    EXPECT_EQ(Capture({1}), 0) << "Esc is not a bindable key";
    EXPECT_EQ(Capture({3}), 0) << "nor is a digit of the top row";
    EXPECT_EQ(Capture({59}), 0) << "nor a function key";
    EXPECT_EQ(Capture({83}), 83);
    EXPECT_EQ(machine::KeyboardQueueCount(), 0);
}

TEST_F(KeyScreens, TheRefusalIsShownAndWipedAgain) {
    // Starts from a blank page, so that a pixel found in the message's area afterwards can only be
    // left over from the message.
    FillRect(0, 0, 320, 240, VisiblePage, 0);
    const std::uint32_t before = machine::RetraceCount();
    EXPECT_FALSE(KeyAcceptable(0));
    EXPECT_GE(machine::RetraceCount() - before, 30u) << "the message stays up for the pause";
    bool any = false;
    for (int x = 90; x < 250; ++x)
        for (int y = 230; y < 236; ++y)
            any |= GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), VisiblePage) != 0;
    EXPECT_FALSE(any) << "erased after the pause";
}

namespace {

// Key events to arrive while a key screen waits: make code and down/up, one a retrace.
std::vector<std::pair<int, bool>> Arriving;
std::uint32_t ArrivingFrom = 0;
void FeedArriving(std::uint64_t) {
    const std::uint32_t now = machine::RetraceCount();
    // Posting moves the next due time two retraces on, so one call posts at most one event: a
    // press at retrace 10 is followed by its release at 12.
    while (!Arriving.empty() && now >= ArrivingFrom) {
        machine::PostKey(static_cast<std::uint8_t>(Arriving.front().first), Arriving.front().second);
        Arriving.erase(Arriving.begin());
        ArrivingFrom = now + 2;
    }
}

} // namespace

TEST_F(KeyScreens, AModifierPressedAndReleasedAloneIsThatKey) {
    struct Case {
        std::vector<std::pair<int, bool>> Events;
        int Code;
    };
    const Case cases[] = {
        {{{29, true}, {29, false}}, 29},                          // Ctrl: player 1's fire
        {{{54, true}, {54, false}}, 54},                          // right Shift: player 1's special
        {{{42, true}, {42, false}}, 42},                          // left Shift
        {{{56, true}, {56, false}}, 56},                          // Alt
        {{{29, true}, {46, true}, {46, false}, {29, false}}, 46}, // Ctrl held with C: C, as before
    };
    machine::AddTimeListener(FeedArriving);
    for (const Case& c : cases) {
        Arriving = c.Events;
        // The first event is due two retraces from now, so that it arrives while CaptureKey is
        // waiting.
        ArrivingFrom = machine::RetraceCount() + 2;
        EXPECT_EQ(CaptureKey(), c.Code) << c.Code;
        while (!Arriving.empty()) machine::WaitRetrace();
        // CaptureKey can return with events still to come, such as the release of Ctrl after C.
        // The loop above lets them all arrive, so that none leaks into the next case.
        machine::TakeInEvents();
        FlushKeyboard();
    }
    // The listener list is global: left in, this one would go on running in later tests.
    machine::RemoveTimeListener(FeedArriving);
}
