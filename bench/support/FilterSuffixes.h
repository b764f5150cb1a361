#pragma once

#include <string>
#include <vector>

namespace korvane::bench {

// Lets a --benchmark_filter that ends in "$" match a run whose name carries
// the suffixes its options add ("/iterations:1/repeats:5/manual_time"), as
// whoever wrote "arrival/history$" meant. Rewrites argv in place; the texts
// live as long as this object.
class FilterSuffixes {
public:
    FilterSuffixes(int argc, char** argv);

    // `filter` with its end anchored past the suffixes, or as it is.
    static std::string anchoredPastSuffixes(const std::string& filter);

private:
    std::vector<std::string> rewritten_;
};

} // namespace korvane::bench
