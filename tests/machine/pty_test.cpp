// A pseudo-terminal behind a COM port, and a serial device driven through termios (here the
// other side of that pseudo-terminal, which is a terminal device like any serial port).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/serial/detail/comline.h"
#include "machine/serial/detail/comline_kinds.h"

using namespace machine::detail;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool PollUntil(const std::function<bool()>& done, std::vector<ComLine*> lines, std::vector<Bytes>& got) {
    got.assign(lines.size(), {});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->Poll(got[i]);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

constexpr std::uint8_t Ready = LineDsr | LineDcd | LineCts;

// The pseudo-terminal's path, as a script finds it.
std::string MakePty(std::unique_ptr<ComLine>& line) {
    const std::string dir = ::testing::TempDir();
    setenv("DRELLVANE_PTY_DIR", dir.c_str(), 1);
    std::string error;
    testing::internal::CaptureStderr();
    line = MakeComLine(2, "pty", error);
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("DRELLVANE_PTY_DIR");
    EXPECT_TRUE(line) << error;
    std::string path;
    std::getline(std::ifstream(dir + "/com2"), path);
    EXPECT_EQ(said, "drellvane: COM2 is " + path + "\n");
    EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    return path;
}

TEST(PtyLine, RoundTripThroughTheOtherSide) {
    std::unique_ptr<ComLine> pty;
    const std::string path = MakePty(pty);
    ASSERT_TRUE(pty);
    EXPECT_EQ(pty->Describe(), "pty " + path);
    EXPECT_GE(pty->WaitDescriptor(), 0);
    // Nobody at the other side: silent, and what is written is lost.
    EXPECT_EQ(pty->Status(), 0);
    pty->Write(0x55);

    std::string error;
    auto far = MakeComLine(1, "direct realport:" + path, error);
    ASSERT_TRUE(far) << error;
    EXPECT_EQ(far->Describe(), "direct realport:" + path);
    EXPECT_EQ(pty->Status(), Ready);
    EXPECT_EQ(far->Status(), Ready); // a terminal without modem lines is taken as ready
    far->SetFormat(19200, 8, 'N', 1);
    far->SetControl(true, true);

    // Raw both ways: no line ends changed, no signal or flow characters acted on.
    const Bytes there{0x00, 0xFF, 0x0D, 0x0A, 0x03, 0x11, 0x13, 0x1A, 0x7F, 0x04};
    const Bytes back{0x0D, 0x00, 0x1B, 0xFE};
    for (std::uint8_t b : there) pty->Write(b);
    for (std::uint8_t b : back) far->Write(b);
    std::vector<Bytes> got;
    ASSERT_TRUE(PollUntil([&] { return got[0].size() >= back.size() && got[1].size() >= there.size(); },
                          {pty.get(), far.get()}, got));
    EXPECT_EQ(got[0], back);
    EXPECT_EQ(got[1], there);

    // The other side closes: silent again; and it may come back.
    far.reset();
    EXPECT_EQ(pty->Status(), 0);
    pty->Write(0x66);
    far = MakeComLine(1, "direct realport:" + path, error);
    ASSERT_TRUE(far) << error;
    pty->Write(0x67);
    ASSERT_TRUE(PollUntil([&] { return !got[1].empty(); }, {pty.get(), far.get()}, got));
    EXPECT_EQ(got[1], Bytes{0x67});
}

TEST(DeviceLine, TheFormatTheGameSets) {
    std::unique_ptr<ComLine> pty;
    const std::string path = MakePty(pty);
    std::string error;
    auto device = MakeComLine(1, "direct realport:" + path, error);
    ASSERT_TRUE(device) << error;
    // A second program on the same device is refused.
    EXPECT_EQ(MakeComLine(3, "direct realport:" + path, error), nullptr);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    // The rate and the stop bits; a pseudo-terminal keeps 8 data bits and no parity whatever
    // it is told, so those show only on a real port.
    struct Case {
        std::uint32_t Baud;
        int Stop;
        std::uint32_t WantBaud;
        int WantStop;
    };
    const Case cases[] = {
        {19200, 1, 19200, 1}, {2400, 2, 2400, 2}, {115200, 1, 115200, 1},
        {16457, 1, 19200, 1}, {50, 2, 50, 2},     {9000, 3, 9600, 1},
    };
    for (const Case& c : cases) {
        device->SetFormat(c.Baud, 8, 'N', c.Stop);
        std::uint32_t baud = 0;
        int data = 0, stop = 0;
        char parity = '?';
        ASSERT_TRUE(ReadDeviceFormat(path, baud, data, parity, stop));
        EXPECT_EQ(baud, c.WantBaud) << c.Baud;
        EXPECT_EQ(stop, c.WantStop) << c.Baud;
        EXPECT_EQ(data, 8);
        EXPECT_EQ(parity, 'N');
    }
}

TEST(DeviceLine, DevicesThatCannotServe) {
    std::string error;
    EXPECT_EQ(MakeComLine(1, "direct realport:/nonexistent/ttyX", error), nullptr);
    EXPECT_NE(error.find("cannot open /nonexistent/ttyX"), std::string::npos) << error;
    EXPECT_EQ(MakeComLine(1, "direct realport:/dev/null", error), nullptr);
    EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
}

} // namespace
