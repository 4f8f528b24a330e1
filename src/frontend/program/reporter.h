// The routine that runs at every end of the program: nothing for a normal end; after a fatal
// error it brings back the text screen, shows the error number and place with a plea to
// report them, silences the sound and gives the extended memory back.
#pragma once

#include <cstdint>

// Installed as the machine's exit hook by the program entry. `code` 0 is a normal end,
// 1 the end after a missing network driver; anything else a run-time error at
// segment:offset. The machine ends the program with exit code 0 after it returns.
void ReportFatalError(int code, std::uint16_t segment, std::uint16_t offset);
