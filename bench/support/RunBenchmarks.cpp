#include "bench/support/RunBenchmarks.h"

namespace korvane::bench {

bool runBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* reporter)
{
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
