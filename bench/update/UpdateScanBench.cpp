// The update page scan over a listing of 1 MB and of 32 MiB (the largest
// page the fetcher accepts), next to a plain std::string_view search for the
// same two markers over the same page in the same run, and next to the scan
// composed of the text helpers, which copies every piece.
//
//   string_view/N      find the build separator, then the link marker in each piece
//   findNewerBuild/N   the scan itself; nothing on the page is newer, so all of it is read
//   text_helpers/N     Split, contains, XToEnd, PadEnd: a copy per piece
//
// rss_growth_MiB: how much the peak resident size grew during that case's
// first run; a copy per piece of a 32 MiB page adds about as much as the page.

#include "bench/support/RatioReporter.h"
#include "bench/support/RunBenchmarks.h"
#include "libs/IString.h"
#include "ui/NewerBuild.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view SEPARATOR = ".0_Test.zip\">";
constexpr std::string_view MARKER = "href=\"korvane";
constexpr std::uint16_t RUNNING_BUILD = 65535; // nothing listed is newer

// An autoindex listing: older builds of ours, another package and one whose
// name begins with ours, as a real update folder holds them.
std::string listing(std::size_t bytes)
{
    std::string page = "<html>\r\n<head><title>Index of /w10/korvane/</title></head>\r\n<body>\r\n"
                       "<h1>Index of /w10/korvane/</h1><hr><pre><a href=\"../\">../</a>\r\n";
    const char* packages[] = {"korvane_1.0.", "otherapp_2.1.", "korvaneLite_1.0."};
    for (int i = 0; page.size() < bytes; ++i) {
        const std::string file = packages[i % 3] + std::to_string(i % 65535) + ".0_Test.zip";
        page += "<a href=\"" + file + "\">" + file + "</a>" + std::string(40, ' ') + "23-Dec-2026 10:00    "
              + std::to_string(1000 + i) + "\r\n";
    }
    return page + "</pre><hr></body>\r\n</html>\r\n";
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// Sets the peak resident size back to the current one.
void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <class Scan>
void run(benchmark::State& state, std::size_t bytes, Scan scan)
{
    resetPeakRss();
    const long before = statusKiB("VmRSS");
    bool first = true;
    double growth = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan());
        if (first) {
            growth = double(statusKiB("VmHWM") - before) / 1024.0;
            first = false;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["rss_growth_MiB"] = growth;
}

std::size_t stringViewSearch(std::string_view page)
{
    std::size_t found = 0;
    std::size_t start = 0;
    while (start < page.size()) {
        std::size_t end = page.find(SEPARATOR, start);
        if (end == std::string_view::npos)
            end = page.size();
        const std::string_view piece = page.substr(start, end - start);
        if (const std::size_t at = piece.find(MARKER); at != std::string_view::npos)
            found += at;
        start = end + SEPARATOR.size();
    }
    return found;
}

// The scan as the text helpers compose it, each piece and version a copy.
std::size_t textHelperScan(const QString& page)
{
    const QString separator = QString::fromLatin1(SEPARATOR.data(), qsizetype(SEPARATOR.size()));
    const QString marker = QString::fromLatin1(MARKER.data(), qsizetype(MARKER.size()));
    std::size_t found = 0;
    for (const QString& piece : KeLibs::IString::Split(page, separator)) {
        if (!piece.contains(marker))
            continue;
        QString versioncode = KeLibs::IString::XToEnd(piece, marker);
        versioncode.remove(u'_');
        try {
            found += std::size_t(KeLibs::IString::PadEnd(versioncode, QStringLiteral(".")).toInt());
        } catch (const std::out_of_range&) {
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    struct Size {
        const char* name;
        std::size_t bytes;
    };
    const Size sizes[] = {{"1MB", 1000 * 1000}, {"32MiB", 32 * 1024 * 1024 - 4096}};
    std::string pages[2];
    QString texts[2];
    for (int i = 0; i < 2; ++i) {
        pages[i] = listing(sizes[i].bytes);
        texts[i] = QString::fromLatin1(pages[i].data(), qsizetype(pages[i].size()));
    }
    for (int i = 0; i < 2; ++i) {
        const std::string size = sizes[i].name;
        const std::size_t bytes = pages[i].size();
        const std::string& page = pages[i];
        const QString& text = texts[i];
        benchmark::RegisterBenchmark(("string_view/" + size).c_str(), [&page, bytes](benchmark::State& s) {
            run(s, bytes, [&] { return stringViewSearch(page); });
        });
        benchmark::RegisterBenchmark(("findNewerBuild/" + size).c_str(), [&text, bytes](benchmark::State& s) {
            run(s, bytes, [&] { return korvane::ui::findNewerBuild(text, u"korvane", RUNNING_BUILD); });
        });
        benchmark::RegisterBenchmark(("text_helpers/" + size).c_str(), [&text, bytes](benchmark::State& s) {
            run(s, bytes, [&] { return textHelperScan(text); });
        });
    }

    korvane::bench::RatioReporter reporter;
    if (!korvane::bench::runBenchmarks(argc, argv, &reporter))
        return 1;

    std::printf("\nspeed as a share of the string_view search (its time / this time; goal >= 0.5):\n");
    for (const Size& size : sizes) {
        const std::string name = size.name;
        std::printf("  findNewerBuild/%-6s %5.2f   text_helpers/%-6s %5.2f\n", size.name,
                    reporter.ratio("string_view/" + name, "findNewerBuild/" + name), size.name,
                    reporter.ratio("string_view/" + name, "text_helpers/" + name));
    }
    return 0;
}
