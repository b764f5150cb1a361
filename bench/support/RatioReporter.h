#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace korvane::bench {

// Prints the table as usual, then the ratios that matter: the time per item
// (or per iteration) of one run over that of another run of the same process.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // "what  slow ns / fast ns = ratio"; nothing when either did not run.
    // With --benchmark_repetitions the medians', followed by the lowest and
    // highest ratio of the runs paired by repetition.
    void printRatio(const char* what, const std::string& slow, const std::string& fast) const;

    // The ratio, or 0 when either did not run.
    double ratio(const std::string& slow, const std::string& fast) const;

    // "what  big unit / small unit = ratio" of one counter of two runs; nothing
    // when either did not run or lacks it.
    void printCounterRatio(const char* what, const std::string& counter, const char* unit, const std::string& big,
                           const std::string& small) const;

    // "what  slow unit / fast unit = ratio" of two counters of one run, for
    // paths timed in turn within each iteration; nothing when it lacks either.
    void printCountersOfOneRun(const char* what, const std::string& run, const std::string& slow,
                               const std::string& fast, const char* unit) const;

private:
    std::map<std::string, double> nanoseconds_;
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, std::vector<double>> repetitions_;
};

} // namespace korvane::bench
