#include "bench/support/RatioReporter.h"

#include <algorithm>
#include <cstdio>

namespace korvane::bench {

RatioReporter::RatioReporter() : ConsoleReporter(OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // With --benchmark_repetitions the median stands for the name.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
            continue;
        const auto items = run.counters.find("items_per_second");
        const double nanoseconds = items != run.counters.end()
            ? 1e9 / items->second.value
            : run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        nanoseconds_[run.run_name.function_name] = nanoseconds;
        if (!median)
            repetitions_[run.run_name.function_name].push_back(nanoseconds);
        for (const auto& [name, counter] : run.counters)
            counters_[run.run_name.function_name][name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::ratio(const std::string& slow, const std::string& fast) const
{
    const auto a = nanoseconds_.find(slow);
    const auto b = nanoseconds_.find(fast);
    if (a == nanoseconds_.end() || b == nanoseconds_.end() || b->second == 0)
        return 0;
    return a->second / b->second;
}

void RatioReporter::printRatio(const char* what, const std::string& slow, const std::string& fast) const
{
    const auto a = nanoseconds_.find(slow);
    const auto b = nanoseconds_.find(fast);
    if (a == nanoseconds_.end() || b == nanoseconds_.end())
        return;
    std::printf("%-58s %9.0f ns / %7.0f ns = %6.2f", what, a->second, b->second, a->second / b->second);
    // Runs of the two paired by repetition, as they ran side by side.
    // A run that reports only its aggregates has no repetitions here.
    static const std::vector<double> none;
    const auto slowFound = repetitions_.find(slow);
    const auto fastFound = repetitions_.find(fast);
    const auto& slowRuns = slowFound == repetitions_.end() ? none : slowFound->second;
    const auto& fastRuns = fastFound == repetitions_.end() ? none : fastFound->second;
    const std::size_t pairs = std::min(slowRuns.size(), fastRuns.size());
    if (pairs > 1) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < pairs; ++i)
            ratios.push_back(slowRuns[i] / fastRuns[i]);
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  (%.2f to %.2f over %zu repetitions)", *low, *high, pairs);
    }
    std::printf("\n");
}

void RatioReporter::printCounterRatio(const char* what, const std::string& counter, const char* unit,
                                      const std::string& big, const std::string& small) const
{
    const auto value = [&](const std::string& run) -> const double* {
        const auto found = counters_.find(run);
        if (found == counters_.end())
            return nullptr;
        const auto named = found->second.find(counter);
        return named == found->second.end() ? nullptr : &named->second;
    };
    const double* a = value(big);
    const double* b = value(small);
    if (!a || !b || *b == 0)
        return;
    std::printf("%-58s %9.1f %s / %5.1f %s = %6.2f\n", what, *a, unit, *b, unit, *a / *b);
}

void RatioReporter::printCountersOfOneRun(const char* what, const std::string& run, const std::string& slow,
                                          const std::string& fast, const char* unit) const
{
    const auto found = counters_.find(run);
    if (found == counters_.end())
        return;
    const auto a = found->second.find(slow);
    const auto b = found->second.find(fast);
    if (a == found->second.end() || b == found->second.end() || b->second == 0)
        return;
    std::printf("%-58s %9.1f %s / %5.1f %s = %6.2f\n", what, a->second, unit, b->second, unit, a->second / b->second);
}

} // namespace korvane::bench
