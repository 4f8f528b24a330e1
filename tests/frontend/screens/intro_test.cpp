#include "fe_fixture.h"
#include "frontend/screens/intro.h"
#include <cstring>

#include "graphics/images.h"

namespace {

// When to press a key during the show: the first moment `when` holds.
bool (*PressWhen)() = nullptr;
void PressListener(std::uint64_t) {
    if (PressWhen && PressWhen()) {
        PressWhen = nullptr;
        machine::PostKeystroke(' ', 57);
        machine::TakeInEvents();
    }
}

class Intro : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        static const bool added = (machine::AddTimeListener(PressListener), true);
        (void)added;
        SetMode(0, 320);
        SetDoubleBuffer(201);
        SetStartAddress(0, 0);
        SetClipRect(0, 0, 80, 200);
        PressWhen = nullptr;
    }
    void TearDown() override {
        PressWhen = nullptr;
        FlushKeyboard();
        FrontendTest::TearDown();
    }
    static int Passes() {
        int n = 0;
        for (int p = 1; p <= ScrollerPasses; ++p) n += IntroRun.PassFrames[p] > 0;
        return n;
    }
};

} // namespace

TEST_F(Intro, RunsInFullWithoutAKeyAndMovesTheShapes2250Pixels) {
    const ScrollerRecord before = ScrollerShapes[1];
    const std::uint32_t start = machine::RetraceCount();
    PlayIntro();
    EXPECT_TRUE(IntroRun.Logo1 && IntroRun.Logo2 && IntroRun.Title);
    for (int p = 1; p <= ScrollerPasses; ++p) EXPECT_EQ(IntroRun.PassFrames[p], 150) << p;
    EXPECT_EQ(IntroRun.BackLoads, 2);
    // Each coordinate scaled by 4 and moved 110 right, then 2250 pixels left.
    EXPECT_EQ(ScrollerShapes[1].Points[0][0], before.Points[0][0] * 4 + 110 - 2250);
    EXPECT_EQ(ScrollerShapes[1].Points[0][1], before.Points[0][1] * 4);
    EXPECT_GE(machine::RetraceCount() - start, 250u + 3 * 300u + 2250u);
}

TEST_F(Intro, AKeyShortensTheShowByStage) {
    struct Case {
        const char* Stage;
        bool (*When)();
        bool Logo2, Title;
        int Passes;
    };
    const Case cases[] = {
        // The splash alone is cut: everything after it still runs.
        {"splash", [] { return IntroRun.Splash && !IntroRun.Logo1; }, true, true, 15},
        // During logo 1 everything else is skipped, "back.dat" is still loaded again.
        {"logo 1", [] { return IntroRun.Logo1 && !IntroRun.Logo2; }, false, false, 0},
        {"title", [] { return IntroRun.Title && IntroRun.BackLoads == 1; }, true, true, 0},
        // During pass 3 the pass ends at once and passes 4 to 15 are skipped.
        {"pass 3", [] { return IntroRun.PassFrames[3] == 40; }, true, true, 3},
    };
    for (const Case& c : cases) {
        FlushKeyboard();
        PressWhen = c.When;
        PlayIntro();
        EXPECT_EQ(IntroRun.Logo2, c.Logo2) << c.Stage;
        EXPECT_EQ(IntroRun.Title, c.Title) << c.Stage;
        EXPECT_EQ(Passes(), c.Passes) << c.Stage;
        EXPECT_EQ(IntroRun.BackLoads, 2) << c.Stage;
        if (c.Passes == 3) {
            EXPECT_EQ(IntroRun.PassFrames[2], 150);
            EXPECT_LE(IntroRun.PassFrames[3], 41);
        }
        // A key in the scroller stays for the main menu; the fades empty the queue of the others.
        if (c.Passes == 3) {
            EXPECT_EQ(machine::KeyboardQueueCount(), 1) << c.Stage;
        }
    }
}

TEST(IntroColours, RotateOneStepThroughColours33To254) {
    std::uint8_t a[765], b[765];
    for (int i = 0; i < 765; ++i) a[i] = b[i] = static_cast<std::uint8_t>(i / 3);
    RotateIntroColours(a, b);
    auto colour = [&](int c) { return b[(c - 1) * 3]; };
    EXPECT_EQ(colour(33), 33) << "colour 33 takes 34's value (index 33)";
    EXPECT_EQ(colour(253), 253);
    EXPECT_EQ(colour(254), 32) << "254 takes the old 33";
    EXPECT_EQ(colour(255), 254) << "255 stays";
    EXPECT_EQ(colour(32), 31) << "1..32 stay";
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}
