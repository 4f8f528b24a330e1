// A real serial device behind a COM port (a USB adapter, a PC's own port), so the game runs
// over a real null-modem cable: raw, non-blocking, at the rate and format the game sets, with
// DTR and RTS out and CTS, DSR, RI and DCD in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/net/detail/descriptor.h"
#include "machine/serial/detail/comline_kinds.h"

namespace machine::detail {

namespace {

struct Speed {
    std::uint32_t Rate;
    speed_t Code;
};
constexpr Speed Speeds[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},      {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},    {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

// The standard rate nearest to what the game's divisor gives (115200 / 7 is no rate a
// device knows; 19200 is).
speed_t NearestSpeed(std::uint32_t rate, std::uint32_t& chosen) {
    const Speed* best = &Speeds[0];
    for (const Speed& s : Speeds) {
        const auto gap = [rate](std::uint32_t r) { return r > rate ? r - rate : rate - r; };
        if (gap(s.Rate) < gap(best->Rate)) best = &s;
    }
    chosen = best->Rate;
    return best->Code;
}

bool ApplyFormat(int fd, std::uint32_t baud, int dataBits, char parity, int stopBits) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
#ifdef CMSPAR
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
#endif
    default: break;
    }
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    std::uint32_t chosen = 0;
    const speed_t speed = NearestSpeed(baud, chosen);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

class DeviceLine final : public ComLine {
  public:
    explicit DeviceLine(const ComSetting& setting) : Path(setting.Device) {}
    ~DeviceLine() override {
        if (Fd < 0) return;
        // The device is left as we found it.
        if (HaveSaved) tcsetattr(Fd, TCSANOW, &Saved);
        ::close(Fd);
    }

    bool Open(std::string& error) {
        Fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0) {
            error = "cannot open " + Path + ": " + std::strerror(errno);
            return false;
        }
        if (tcgetattr(Fd, &Saved) != 0) {
            error = Path + " is not a serial device";
            ::close(Fd);
            Fd = -1;
            return false;
        }
        // Two games on one device would each take the other's bytes: the second is refused.
        if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            error = Path + " is in use by another program";
            ::close(Fd);
            Fd = -1;
            return false;
        }
        HaveSaved = true;
        ApplyFormat(Fd, 9600, 8, 'N', 1);
        return true;
    }

    void Poll(std::vector<std::uint8_t>& in) override {
        ReadArrived(Fd, Descriptor::Terminal, in);
        Out.Flush(Fd);
    }

    // A device that stopped taking bytes (no cable, flow held) loses them past the limit.
    void Write(std::uint8_t byte) override { Out.Send(Fd, &byte, 1); }

    void SetFormat(std::uint32_t baud, int dataBits, char parity, int stopBits) override {
        ApplyFormat(Fd, baud, dataBits, parity, stopBits);
    }

    void SetControl(bool dtr, bool rts) override {
        int bits = 0;
        if (ioctl(Fd, TIOCMGET, &bits) != 0) return;
        bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
        bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
        ioctl(Fd, TIOCMSET, &bits);
    }

    std::uint8_t Status() override {
        int bits = 0;
        if (ioctl(Fd, TIOCMGET, &bits) != 0) {
            // A device that was unplugged (or a terminal whose other side closed) is hung up:
            // every line falls, as on a cable pulled out. One without modem lines (some
            // adapters, a pseudo-terminal) is taken as ready.
            if (errno == EIO || errno == ENXIO || errno == ENODEV) Gone = true;
            return Gone ? 0 : LineCts | LineDsr | LineDcd;
        }
        return static_cast<std::uint8_t>(
            ((bits & TIOCM_CTS) ? LineCts : 0) | ((bits & TIOCM_DSR) ? LineDsr : 0) |
            ((bits & TIOCM_RI) ? LineRi : 0) | ((bits & TIOCM_CAR) ? LineDcd : 0));
    }

    // A hung-up descriptor is ready for ever: the waits then sleep and poll instead.
    int WaitDescriptor() override { return Gone ? -1 : Fd; }

    std::string Describe() const override { return "direct realport:" + Path; }

  private:
    std::string Path;
    int Fd = -1;
    termios Saved{};
    bool HaveSaved = false;
    bool Gone = false;
    Outbox Out{Descriptor::Terminal};
};

} // namespace

std::unique_ptr<ComLine> MakeDeviceLine(const ComSetting& setting, std::string& error) {
    auto line = std::make_unique<DeviceLine>(setting);
    if (!line->Open(error)) return nullptr;
    return line;
}

bool ReadDeviceFormat(const std::string& path, std::uint32_t& baud, int& dataBits, char& parity,
                      int& stopBits) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    const bool ok = tcgetattr(fd, &t) == 0;
    ::close(fd);
    if (!ok) return false;
    const speed_t speed = cfgetospeed(&t);
    baud = 0;
    for (const Speed& s : Speeds)
        if (s.Code == speed) baud = s.Rate;
    switch (t.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: dataBits = 8; break;
    }
    parity = 'N';
    if (t.c_cflag & PARENB) {
        parity = (t.c_cflag & PARODD) ? 'O' : 'E';
#ifdef CMSPAR
        if (t.c_cflag & CMSPAR) parity = (t.c_cflag & PARODD) ? 'M' : 'S';
#endif
    }
    stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

} // namespace machine::detail
