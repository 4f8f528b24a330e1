// Our benchmarks state their cost as a share of a budget (a 60 Hz frame, a second of sound),
// and as ratios between each other, taken from the same run as the timings themselves: after
// Google Benchmark's table, one line per budgeted benchmark (the median of the repetitions
// when run with --benchmark_repetitions).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Budget {
    double Seconds;   // what one iteration may cost
    std::string What; // "the 16.7 ms frame", "one second of real time"
    double Goal;      // the share of the budget we aim to stay under, in percent
};

inline std::map<std::string, Budget>& Budgets() {
    static std::map<std::string, Budget> b;
    return b;
}
struct Comparison {
    std::string A, B, Label;
};
inline std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> c;
    return c;
}

// The budget of the benchmark function `name` (its registered name without arguments).
inline void SetBudget(const std::string& name, double seconds, const std::string& what, double goalPercent) {
    Budgets()[name] = Budget{seconds, what, goalPercent};
}

// Also print the CPU time of benchmark `a` as a multiple of benchmark `b`'s, under `label`
// ("a / b" without one).
inline void Compare(const std::string& a, const std::string& b, const std::string& label = "") {
    Comparisons().push_back({a, b, label.empty() ? a + " / " + b : label});
}

class BudgetReporter : public benchmark::ConsoleReporter {
  public:
    BudgetReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || (r.run_type != Run::RT_Iteration && !median)) continue;
            // A benchmark timed in real time (work done by the X server, say) is judged by it.
            const double t = r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            const double seconds = t / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (median)
                Medians[r.run_name.function_name] = seconds;
            else
                Runs[r.run_name.function_name].push_back(seconds);
        }
    }
    void Finalize() override {
        // With --benchmark_repetitions each figure is the median of the repetitions.
        for (auto& [name, runs] : Runs) {
            std::sort(runs.begin(), runs.end());
            const std::size_t n = runs.size();
            Seconds[name] = n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
        }
        for (const auto& [name, seconds] : Medians) Seconds[name] = seconds;
        for (const auto& [name, seconds] : Seconds) {
            const auto b = Budgets().find(name);
            if (b == Budgets().end()) continue;
            const double share = 100.0 * seconds / b->second.Seconds;
            std::printf("%s: %.4f %% of %s (goal: under %g %%)%s\n", name.c_str(), share,
                        b->second.What.c_str(), b->second.Goal,
                        share < b->second.Goal ? "" : "  ** over the goal **");
        }
        for (const Comparison& c : Comparisons())
            if (Seconds.count(c.A) && Seconds.count(c.B))
                std::printf("%s: %.3f\n", c.Label.c_str(), Seconds[c.A] / Seconds[c.B]);
        ConsoleReporter::Finalize();
    }

  private:
    std::map<std::string, std::vector<double>> Runs; // CPU (or real) time per iteration, per run
    std::map<std::string, double> Medians;            // as the library's aggregate gives it
    std::map<std::string, double> Seconds;            // their median
};

// The benchmark program's main, with the budget lines after the table.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

constexpr double FrameSeconds = 1.0 / 60.0;

} // namespace bench
