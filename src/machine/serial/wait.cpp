// The host waits behind the ports: the BIOS's wait service, and the wait of a link for its
// COM ports, which sleeps in the host on the lines' descriptors instead of spinning.
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "machine/detail/parts.h"
#include "machine/machine.h"
#include "machine/pc/clock.h"
#include "machine/pc/video.h"
#include "machine/serial/detail/uart.h"
#include "machine/serial/ports.h"

namespace machine {

void BiosWait(std::uint32_t micros) {
    Delay(micros);
}

void WaitForComInput(std::uint64_t untilMicros) {
    const std::uint64_t seen = detail::ComArrivals();
    for (;;) {
        TakeInAll();
        if (detail::ComArrivals() != seen) return;
        const std::uint64_t now = TimeMicros();
        if (now >= untilMicros) return;
        if (detail::ComBytesInHand()) continue; // the next intake takes them
        int lines[4];
        const int n = detail::ComWaitDescriptors(lines);
        pollfd fds[4];
        for (int i = 0; i < n; ++i) fds[i] = pollfd{lines[i], POLLIN, 0};
        const std::uint32_t retrace = RetraceCount();
        // Events are taken in at least every 5 ms, so a key or the window is never kept waiting.
        const std::uint64_t stop = std::min(untilMicros, now + 5000);
        if (n > 0) {
            const std::uint64_t realStart = RealTimeMicros();
            const int ms = static_cast<int>((stop - now + 999) / 1000);
            while (poll(fds, static_cast<nfds_t>(n), ms) < 0 && errno == EINTR) {
            }
            if (VirtualTime()) {
                const std::uint64_t spent = RealTimeMicros() - realStart;
                detail::AdvanceVirtualTo(std::min(stop, now + spent) * 1000);
            }
        } else {
            detail::SleepUntil(stop * 1000);
        }
        if (RetraceCount() != retrace) detail::WindowPresent();
    }
}

} // namespace machine
