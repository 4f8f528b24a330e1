// Steadiness of the real retrace clock: 5 s of WaitRetrace at 60 Hz (and 1 s at 70 Hz),
// the mean period and the worst deviation of any one period from the ideal.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "machine/detail/parts.h"
#include "machine/pc/video.h"

namespace {

void Measure(machine::Display mode, double hz, int count) {
    machine::SetDisplay(mode);
    machine::WaitRetrace();
    std::vector<double> periods;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        machine::WaitRetrace();
        const auto now = std::chrono::steady_clock::now();
        periods.push_back(std::chrono::duration<double, std::micro>(now - last).count());
        last = now;
    }
    const double ideal = 1e6 / hz;
    double sum = 0, worst = 0;
    for (double p : periods) {
        sum += p;
        worst = std::fmax(worst, std::fabs(p - ideal));
    }
    const double mean = sum / static_cast<double>(periods.size());
    std::printf("%.0f Hz: %d retraces, mean period %.2f us (ideal %.2f, %+.4f %%), worst deviation %.1f us "
                "(%.2f %% of a period)\n",
                hz, count, mean, ideal, 100.0 * (mean - ideal) / ideal, worst, 100.0 * worst / ideal);
}

} // namespace

int main() {
    machine::detail::UseVirtualTime(false);
    Measure(machine::Display::Graphics240, 60, 300);
    Measure(machine::Display::Graphics200, 70, 70);
    return 0;
}
