// What the link sessions report, as the front end shows it.
#pragma once

#include <string>

#include "link/linkevents.h"

// What every screen says when a link was lost.
extern const std::string LinkLostText;

// The standard-error line of a lost link ("drellvane: link lost: WHAT silent for N s", or
// "... WHAT hung up" when its line was closed); none when the player gave up on it.
void ReportLinkLost(const LinkEvent& lost);

// An event on the text screen (the modem terminal, the network join): lines and characters as
// they come; a refusal, or the link lost, stays 50 retraces so that it can be read.
void ShowOnTextScreen(const LinkEvent& e);
