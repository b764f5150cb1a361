// korvane-scan's command line: what it accepts and what is a usage error.

#include "app/scan/ScanOptions.h"

#include <gtest/gtest.h>

using namespace korvane::scan;

namespace {

struct AcceptedCase {
    QStringList arguments;
    double timeout;
    OutputFormat format;
    bool all;
    bool watch;
    double interval;
    QStringList interfaces;
    bool verbose;
    const char* reason;
};

TEST(ScanOptions, Accepted)
{
    const AcceptedCase cases[] = {
        {{}, 3, OutputFormat::Text, false, false, 10, {}, false, "defaults"},
        {{"--timeout", "0.1"}, 0.1, OutputFormat::Text, false, false, 10, {}, false, "lowest timeout"},
        {{"--timeout=3600"}, 3600, OutputFormat::Text, false, false, 10, {}, false, "highest timeout, = form"},
        {{"--format", "ndjson", "--all"}, 3, OutputFormat::Ndjson, true, false, 10, {}, false, "format and --all"},
        {{"--format=prometheus"}, 3, OutputFormat::Prometheus, false, false, 10, {}, false, "prometheus"},
        {{"--format", "csv", "-v"}, 3, OutputFormat::Csv, false, false, 10, {}, true, "short verbose"},
        {{"--format", "json", "--verbose"}, 3, OutputFormat::Json, false, false, 10, {}, true, "long verbose"},
        {{"--interface", "eth0", "--interface", "wlan0", "--interface", "eth0"}, 3, OutputFormat::Text, false, false,
         10, {"eth0", "wlan0"}, false, "repeatable, each once"},
        {{"--watch", "--interval", "2.5", "--format", "ndjson"}, 3, OutputFormat::Ndjson, false, true, 2.5, {}, false,
         "watch with an interval"},
        {{"--watch"}, 3, OutputFormat::Text, false, true, 10, {}, false, "watch streams text by default"},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const ParsedOptions parsed = parseScanOptions(c.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
        EXPECT_DOUBLE_EQ(parsed.options->timeoutSeconds, c.timeout);
        EXPECT_EQ(parsed.options->format, c.format);
        EXPECT_EQ(parsed.options->all, c.all);
        EXPECT_EQ(parsed.options->watch, c.watch);
        EXPECT_DOUBLE_EQ(parsed.options->intervalSeconds, c.interval);
        EXPECT_EQ(parsed.options->interfaces, c.interfaces);
        EXPECT_EQ(parsed.options->verbose, c.verbose);
    }
}

TEST(ScanOptions, UsageErrors)
{
    const struct {
        QStringList arguments;
        const char* message;
        const char* reason;
    } cases[] = {
        {{"--timeout", "0.09"}, "--timeout takes seconds from 0.1 to 3600, not \"0.09\"", "below the range"},
        {{"--timeout", "3600.5"}, "--timeout takes seconds from 0.1 to 3600, not \"3600.5\"", "above the range"},
        {{"--timeout", "1e3"}, "--timeout takes seconds from 0.1 to 3600, not \"1e3\"", "no exponent"},
        {{"--timeout", "inf"}, "--timeout takes seconds from 0.1 to 3600, not \"inf\"", "no infinity"},
        {{"--timeout", "-1"}, "--timeout takes seconds from 0.1 to 3600, not \"-1\"", "no sign"},
        {{"--timeout", ""}, "--timeout takes seconds from 0.1 to 3600, not \"\"", "empty"},
        {{"--timeout"}, "--timeout needs a value", "value missing at the end"},
        {{"--format", "xml"}, "--format takes text, json, ndjson, csv or prometheus, not \"xml\"", "unknown format"},
        {{"--format", "JSON"}, "--format takes text, json, ndjson, csv or prometheus, not \"JSON\"", "case matters"},
        {{"--frobnicate"}, "unknown option --frobnicate", "unknown option"},
        {{"-x"}, "unknown option -x", "unknown short option"},
        {{"eth0"}, "unexpected argument \"eth0\"", "no positional arguments"},
        {{"--all=yes"}, "--all takes no value", "flag with a value"},
        {{"--interface", ""}, "\"\" is no interface name", "empty interface"},
        {{"--interface", "a-very-long-name0"}, "\"a-very-long-name0\" is no interface name", "longer than IFNAMSIZ"},
        {{"--interface", "../x"}, "\"../x\" is no interface name", "slash"},
        {{"--interval", "5"}, "--interval needs --watch", "interval alone"},
        {{"--watch", "--interval", "0.5"}, "--interval takes seconds from 1 to 86400, not \"0.5\"", "interval too short"},
        {{"--watch", "--format", "json"}, "--watch streams text or ndjson only", "a json array never ends"},
        {{"--watch", "--format", "prometheus"}, "--watch streams text or ndjson only", "nor do metrics"},
        {{"--history", "--format", "prometheus"}, "--history prints text, json, ndjson or csv only",
         "a note is no metric"},
        {{"--format", "json", "--history=yes"}, "--history takes no value", "a flag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const ParsedOptions parsed = parseScanOptions(c.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, QString::fromUtf8(c.message));
    }
}

TEST(ScanOptions, HelpAndVersionWinOverOtherOptions)
{
    // So that `korvane-scan --watch --format json --help` answers at once.
    const auto help = parseScanOptions({"--watch", "--format", "json", "--help"});
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->help);
    const auto version = parseScanOptions({"--interval", "5", "--version"});
    ASSERT_TRUE(version.options);
    EXPECT_TRUE(version.options->version);
}

TEST(ScanOptions, CheckConsoleIsAFlagOfEveryFormAndFormat)
{
    const struct {
        QStringList arguments;
        bool checkConsole;
        const char* reason;
    } cases[] = {
        {{}, false, "off by default"},
        {{"--check-console"}, true, "a table"},
        {{"--check-console", "--format", "prometheus"}, true, "with metrics"},
        {{"--watch", "--check-console", "--format", "ndjson"}, true, "each new device of --watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const ParsedOptions parsed = parseScanOptions(c.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
        EXPECT_EQ(parsed.options->checkConsole, c.checkConsole);
    }
    EXPECT_EQ(parseScanOptions({QStringLiteral("--check-console=yes")}).error,
              QStringLiteral("--check-console takes no value"));
    EXPECT_TRUE(scanUsage().contains(QStringLiteral("--check-console")));
}

} // namespace

TEST(ScanOptions, HistoryGoesWithTheRecordFormats)
{
    for (const char* format : {"text", "json", "ndjson", "csv"}) {
        SCOPED_TRACE(format);
        const ParsedOptions parsed = parseScanOptions({"--history", "--format", format});
        ASSERT_TRUE(parsed.options) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.options->history);
    }
    const ParsedOptions watching = parseScanOptions({"--watch", "--format", "ndjson", "--history"});
    ASSERT_TRUE(watching.options) << watching.error.toStdString();
    EXPECT_FALSE(parseScanOptions({"--format", "json"}).options->history);
}
