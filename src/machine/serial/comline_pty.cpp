// A pseudo-terminal behind a COM port, for other programs (a terminal, a copier joining two
// games as a cable would) and for tests. Its path is told on standard error as
// "drellvane: COM1 is /dev/pts/7"; with DRELLVANE_PTY_DIR set it is also written, with a line
// end, to the file com1 (com2...) in that folder, so a script need not read our messages.
//
// Like a cable with nothing at its far end, the line is silent and drops what is written
// while no program has the other side open.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/net/detail/descriptor.h"
#include "machine/net/detail/tcp.h"
#include "machine/serial/detail/comline_kinds.h"

namespace machine::detail {

namespace {

bool WriteWholeFile(const std::string& file, const std::string& text) {
    const std::string temp = file + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !ok) return false;
    // Renamed into place, so a script polling for the file never reads half of it.
    return std::rename(temp.c_str(), file.c_str()) == 0;
}

class PtyLine final : public ComLine {
  public:
    ~PtyLine() override {
        if (Master >= 0) ::close(Master);
    }

    bool Open(int port, std::string& error) {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128];
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0 ||
            ptsname_r(Master, name, sizeof name) != 0) {
            error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        Path = name;
        // Raw: every byte passes as it is, as on a serial line. The setting belongs to the
        // terminal and holds for whoever opens it.
        termios t{};
        if (tcgetattr(Master, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(Master, TCSANOW, &t);
        }
        // Opened and closed once, so that "nobody at the other side" shows from the start.
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0) ::close(slave);
        std::fprintf(stderr, "drellvane: COM%d is %s\n", port, Path.c_str());
        if (const char* dir = std::getenv("DRELLVANE_PTY_DIR"); dir && *dir) {
            const std::string file = std::string(dir) + "/com" + std::to_string(port);
            if (!WriteWholeFile(file, Path + "\n"))
                std::fprintf(stderr, "drellvane: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        }
        return true;
    }

    void Poll(std::vector<std::uint8_t>& in) override {
        if (!OtherSideOpen()) return;
        ReadArrived(Master, Descriptor::Terminal, in);
        Out.Flush(Master);
    }

    void Write(std::uint8_t byte) override {
        if (OtherSideOpen()) Out.Send(Master, &byte, 1);
    }

    void SetFormat(std::uint32_t, int, char, int) override {
        // A pseudo-terminal carries bytes at its own pace.
    }

    void SetControl(bool, bool) override {}

    std::uint8_t Status() override { return OtherSideOpen() ? LineDsr | LineCts | LineDcd : 0; }

    // While nobody has the other side open the master reports a hang-up without end, so it
    // is watched only while somebody has: a wait then sleeps to its end rather than spin.
    int WaitDescriptor() override {
        OtherSideOpen();
        return Wait.Descriptor();
    }

    std::string Describe() const override { return "pty " + Path; }

  private:
    bool OtherSideOpen() {
        pollfd p{Master, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0) return false;
        const bool open = (p.revents & POLLHUP) == 0;
        if (open) {
            Wait.Watch(Master);
        } else {
            Wait.Forget(Master);
            Out.Clear();
        }
        return open;
    }

    int Master = -1;
    std::string Path;
    tcp::Waiter Wait;
    Outbox Out{Descriptor::Terminal};
};

} // namespace

std::unique_ptr<ComLine> MakePtyLine(int port, std::string& error) {
    auto line = std::make_unique<PtyLine>();
    if (!line->Open(port, error)) return nullptr;
    return line;
}

} // namespace machine::detail
