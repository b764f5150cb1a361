#include "bench/support/FilterSuffixes.h"

namespace korvane::bench {

namespace {
const std::string Option = "--benchmark_filter=";
}

std::string FilterSuffixes::anchoredPastSuffixes(const std::string& filter)
{
    // A "\$" is a dollar sign, no anchor.
    if (!filter.ends_with('$') || filter.ends_with("\\$"))
        return filter;
    return filter.substr(0, filter.size() - 1) + "(/[a-z_]+(:[0-9]+)?)*$";
}

FilterSuffixes::FilterSuffixes(int argc, char** argv)
{
    rewritten_.reserve(static_cast<std::size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!argument.starts_with(Option))
            continue;
        rewritten_.push_back(Option + anchoredPastSuffixes(argument.substr(Option.size())));
        argv[i] = rewritten_.back().data();
    }
}

} // namespace korvane::bench
