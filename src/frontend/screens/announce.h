// The one line that ends a game: who won, or that the link was lost. It stands alone on the
// visible page, in white, for 150 retraces.
#pragma once

#include <string>

void Announce(const std::string& text);
