// The serial and modem links as the two-player games see them: the start handshake, the
// modem terminal and single bytes each way.
//
// For now every COM port has nothing behind it, as on a PC with no cable plugged in: the
// handshake never hears an answer and waits until the player gives up with Esc, and so does
// the modem terminal. The real serial driver, the modem terminal and the network links are
// separate work.
#pragma once

#include <cstdint>

// The "C"/"R" start handshake on the configured port: 27 when the player gave up with Esc;
// otherwise LinkMaster has been set.
int SerialStartHandshake();
// The modem terminal: 27 when the player left with Esc, 0 to start a game (LinkMaster set).
int ModemTerminal();
void SendLinkByte(std::uint8_t value);
// Waits for the next byte from the other machine.
std::uint8_t ReceiveLinkByte();
