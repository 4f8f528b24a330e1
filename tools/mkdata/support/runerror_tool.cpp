// The tools' own end for a run-time error (an index outside a game table): the game's handler
// belongs to the machine layer, which the tools do not link.
#include <cstdio>
#include <cstdlib>

#include "machine/runtime/runerror.h"

namespace machine {

void RunError(int code) {
    std::fprintf(stderr, "mkdata: run-time error %d\n", code);
    std::abort();
}

} // namespace machine
