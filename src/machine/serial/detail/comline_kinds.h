// Inside the machine: the kinds of line that can stand behind a COM port, one file each.
// MakeComLine (comline.cpp) picks one from the option value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/serial/detail/comline.h"

namespace machine::detail {

// TCP to the other machine, listening or connecting (comline_nullmodem.cpp).
std::unique_ptr<ComLine> MakeNullModemLine(const ComSetting& setting, std::string& error);
// An emulated Hayes modem that dials over TCP (modem.cpp).
std::unique_ptr<ComLine> MakeModemLine(const ComSetting& setting, std::string& error);
// A pseudo-terminal whose path is told on standard error (comline_pty.cpp).
std::unique_ptr<ComLine> MakePtyLine(int port, std::string& error);
// A real serial device (comline_device.cpp).
std::unique_ptr<ComLine> MakeDeviceLine(const ComSetting& setting, std::string& error);
// The rate and format a serial device is set to (for checking what SetFormat did).
bool ReadDeviceFormat(const std::string& path, std::uint32_t& baud, int& dataBits, char& parity,
                      int& stopBits);

} // namespace machine::detail
