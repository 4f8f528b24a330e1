// Inside the machine: what stands behind a COM port. A byte stream with modem lines, made
// from the option value of --comN. The UART model (ports.h) owns one line per configured
// port and moves bytes between it and the UART's registers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine::detail {

// Modem status lines as the 8250's modem status register has them (upper nibble).
constexpr std::uint8_t LineCts = 0x10;
constexpr std::uint8_t LineDsr = 0x20;
constexpr std::uint8_t LineRi = 0x40;
constexpr std::uint8_t LineDcd = 0x80;

class ComLine {
  public:
    virtual ~ComLine() = default;
    // Takes in whatever the host connection has delivered, never blocking (accepting and
    // connecting happen here too); appends received bytes to `in`.
    virtual void Poll(std::vector<std::uint8_t>& in) = 0;
    // Sends one byte; a line with nobody on it drops it.
    virtual void Write(std::uint8_t byte) = 0;
    // The format the game set in the UART (divisor turned back into a rate).
    virtual void SetFormat(std::uint32_t baud, int dataBits, char parity, int stopBits) = 0;
    // DTR and RTS as the modem control register has them.
    virtual void SetControl(bool dtr, bool rts) = 0;
    // CTS, DSR, RI, DCD as above.
    virtual std::uint8_t Status() = 0;
    // A descriptor to block on until something may have arrived; -1 when there is none
    // (then the waiting side sleeps a little and polls).
    virtual int WaitDescriptor() = 0;
    // For messages: "nullmodem server:host port:5000".
    virtual std::string Describe() const = 0;
    // How many times the far side has said it is there without sending data (a null-modem
    // peer telling its lines); 0 on a line that cannot say so.
    virtual std::uint64_t SignsOfLife() const { return 0; }
};

// An option value taken apart. The forms, as DOS players know them from PC emulators:
//   nullmodem port:P [bind:ADDR] [transparent:1]     wait on TCP port P for the other machine
//   nullmodem server:HOST port:P [transparent:1]     connect to it
//   direct realport:DEV                              a real serial device (/dev/DEV or a path)
//   pty                                              a pseudo-terminal, its path printed
//   modem [listenport:P [bind:ADDR]]                 an emulated Hayes modem dialling over TCP
//   none                                             nothing (overrides drellvane.cfg)
struct ComSetting {
    enum class Kind { Nothing, NullModem, Direct, Pty, Modem };
    Kind Type = Kind::Nothing;
    std::string Server;     // nullmodem: the host to connect to; empty: listen
    std::uint16_t Port = 0; // nullmodem: the TCP port; modem: the listen port (0: dial out only)
    bool Transparent = false;
    std::string Bind;   // nullmodem and modem listening: the one address listened on; empty: all
    std::string Device; // direct: the device's path
};
bool ParseComSetting(const std::string& setting, ComSetting& out, std::string& error);

// Checks an option value without opening anything: false with a clear `error` for a value
// that is not one of the forms the README gives.
bool CheckComSetting(const std::string& setting, std::string& error);
// Makes the line for a checked option value; nullptr with `error` when the host refuses
// (a device that cannot be opened, a port that cannot be listened on).
std::unique_ptr<ComLine> MakeComLine(int port, const std::string& setting, std::string& error);

} // namespace machine::detail
