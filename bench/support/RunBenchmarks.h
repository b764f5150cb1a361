#pragma once

#include <benchmark/benchmark.h>

namespace korvane::bench {

// Runs the benchmarks registered so far with the command line's options,
// reporting to `reporter` (the library's own table when none); false, having
// said why, on an option none knows.
bool runBenchmarks(int& argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr);

} // namespace korvane::bench
