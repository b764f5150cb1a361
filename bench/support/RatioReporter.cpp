#include "bench/support/RatioReporter.h"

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
        nanoseconds_[run.run_name.function_name]
            = items != run.counters.end() ? 1e9 / items->second.value
                                          : run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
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
    std::printf("%-58s %9.0f ns / %7.0f ns = %6.2f\n", what, a->second, b->second, a->second / b->second);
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

} // namespace korvane::bench
