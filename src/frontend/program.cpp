// Program entry (placeholder until the start-up sequence is written).
#include <cstdio>

int ProgramMain(int, char**) {
    std::puts("THANKYOU FOR PLAYING DRELLVANE...");
    return 0;
}
