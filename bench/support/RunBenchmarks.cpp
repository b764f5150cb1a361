#include "bench/support/RunBenchmarks.h"

#include "bench/support/FilterSuffixes.h"

namespace korvane::bench {

bool runBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* reporter)
{
    const FilterSuffixes filter(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return true;
}

} // namespace korvane::bench
