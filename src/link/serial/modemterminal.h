// The modem terminal: what a modem game starts with. The machine becomes a plain terminal on
// the modem, so that the player dials or answers with the modem's own commands; Ctrl-G on one
// side, answered by the other, starts the game and says who is player 1.
#pragma once

#include <cstdint>
#include <string>

#include "link/linkevents.h"

// What the terminal sends the modem first ("AT &F L3 E0 &D0 X3 V1", then 13; the line
// writer adds 13 and 10).
extern const std::string ModemInitialisation;

// The start code, sent as it is (not with the link's byte coding).
constexpr std::uint8_t StartCode = 7;

// How long the side that pressed Ctrl-G waits for the other's answer, in seconds of the
// retrace clock.
constexpr int AnswerWaitSeconds = 5;

// Runs the terminal on the port OpenSerialLink opened; what it shows goes to `report` (the
// front end has the text screen ready). Done: start the game, `linkMaster` says whether this
// machine is player 1; Left: the player left with Esc.
LinkOutcome ModemTerminal(bool& linkMaster, const LinkListener& report);
