// The serial link between two machines, on a cable or a modem line: the port set-up, the
// "C"/"R" start handshake, the +1 byte coding, the ship class and name exchange and the four
// bytes of every battle frame. Player 1 flies slot 1 and player 2 slot 2.
#pragma once

#include <cstdint>
#include <string>

#include "link/linkevents.h"
#include "link/namerecord.h"

// The COM port of the link being played (set by OpenSerialLink).
extern std::uint8_t LinkPort;

// Opens `port` with rings of 10 bytes each way, sets `baud` with 8 data bits, no parity and
// 1 stop bit, and raises DTR. A port already open from an earlier game is used as it is.
void OpenSerialLink(std::uint8_t port, std::uint32_t baud);

// Whether anything stands behind the port, and what (for messages).
bool SerialPortConnected(std::uint8_t port);
std::string SerialPortName(std::uint8_t port); // "COM1 (nullmodem port:5000)"

// The start handshake on LinkPort: writes "C", then waits for "C" (answered with "R": this
// machine is player 1) or "R" (player 2), or Esc. Other bytes and keys are dropped.
// Done with `linkMaster` set (true: player 1), or Left when the player gave up with Esc.
LinkOutcome SerialStartHandshake(bool& linkMaster);

// Each byte of the start-up data and of the battle frames goes as (value + 1) mod 256, so
// that 0 is never on the line. Both wait: the sender for room, the receiver for a byte.
void SendLinkByte(std::uint8_t value);
std::uint8_t ReceiveLinkByte();

// True once a wait of this link gave up (SerialWaits is no longer Done): the other side was
// silent for the link time-out, or the player held Esc while it was slow to answer. Cleared by
// OpenSerialLink.
bool SerialLinkLost();
// What a lost link tells its listener: the port and how it was lost.
LinkEvent SerialLossEvent();

// The class and name exchange that follows the handshake. A name travels as 21 bytes: its
// length, then 20 characters, whatever the length. Refused when the other side sends a class
// that does not exist; on player 1's side that is the other's stray "R" of a handshake in
// which both took player 1 (their "C"s crossed). Lost when a wait gave up.
LinkOutcome ExchangePlayers(std::uint8_t myClass, const std::string& myName, std::uint8_t& theirClass,
                            std::string& theirName);

// After a tie: waits for the line to fall quiet, clears it, and waits a random time (so the
// next handshake is unlikely to cross again) before the handshake starts again.
void RecoverFromTie();

// One battle frame: own ControlBits, own KeyCode, then the other's two. After a loss both
// received values are 0.
void SerialFrameExchange(std::uint8_t bits, std::uint8_t key, std::uint8_t& otherBits,
                         std::uint8_t& otherKey);
