// Inside the machine: an emulated Hayes modem on a COM port. It takes the commands the game's
// terminal sends (modem_commands.h), dials other machines over TCP and answers their calls on
// its listen port; once connected, bytes pass as they are.
//
// Between two of our modems a call goes like this: the caller opens a TCP connection to the
// callee's listen port and sends nothing. The callee rings ("RING" every 3 s). On ATA, or after
// S0 rings, it sends the four bytes FF 41 4E 53 (FF "ANS") and both report CONNECT; every byte
// after those is data. A callee that already has a call (or is ringing or dialling) sends
// FF 42 53 59 (FF "BSY") to a new caller and closes: the caller reports BUSY. A callee that
// refuses (ATH while ringing) closes the connection: NO CARRIER. A far end that is none of our
// modems and speaks first is taken as answered, its bytes as data.
//
// Two clocks: the escape guard times measure the gaps between the bytes the game writes, so
// they run on machine time (a scripted headless run types "+++" and waits on that clock);
// rings and the wait for an answer pace against the other machine, which lives in real time,
// so they run on real time (a headless run's virtual second can pass in a millisecond, and a
// caller would give up before the far modem had rung once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/serial/detail/comline.h"

namespace machine::detail {

constexpr std::uint8_t ModemAnswerMarker[4] = {0xFF, 'A', 'N', 'S'};
constexpr std::uint8_t ModemBusyMarker[4] = {0xFF, 'B', 'S', 'Y'};

struct ModemHost {
    std::uint64_t (*MachineMicros)() = nullptr; // guard times
    std::uint64_t (*RealMicros)() = nullptr;    // rings, the wait for an answer
    std::string Phonebook = "phonebook.txt";    // in the player's folder (or the data folder)
};

std::unique_ptr<ComLine> MakeModem(const ComSetting& setting, const ModemHost& host, std::string& error);

} // namespace machine::detail
