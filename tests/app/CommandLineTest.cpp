#include "app/CommandLine.h"

#include <gtest/gtest.h>

using korvane::CommandLine;
using korvane::CommandLineOutcome;

namespace {

struct Case {
    QStringList arguments;
    bool startWindow;
    int exitCode;
    QString inOutput; // expected within standard output; empty: output empty
    QString inError;  // expected within standard error; empty: error empty
    const char* reason;
};

const Case CASES[] = {
    {{"korvane"}, true, 0, "", "", "a plain start opens the window"},
    {{"korvane", "launch", "text"}, true, 0, "", "", "other arguments are the launch's, handed on"},
    {{"korvane", "-platform", "offscreen"}, true, 0, "", "", "Qt's platform option is left to Qt"},
    {{"korvane", "--platform", "xcb"}, true, 0, "", "", "Qt takes its options with two dashes too"},
    {{"korvane", "-style=fusion", "-reverse"}, true, 0, "", "", "Qt's options in the NAME=VALUE form and flags"},
    {{"korvane", "--", "--version"}, true, 0, "", "", "after -- an option-like word is a launch argument"},
    {{"korvane", "--version"}, false, 0, "korvane 9.8.7.6\n", "", "the version handed in, not a fixed one"},
    {{"korvane", "-v"}, false, 0, "korvane 9.8.7.6\n", "", "the short version option"},
    {{"korvane", "--help"}, false, 0, "Usage: korvane [options] [argument...]", "", "the usage names korvane"},
    {{"korvane", "--help-all"}, false, 0, "-style <value>", "", "help-all lists Qt's options as well"},
    {{"korvane", "--bogus"}, false, 2, "", "Unknown option 'bogus'", "an unknown option is a usage error"},
    {{"korvane", "-hv"}, false, 2, "", "Usage: korvane", "single-dash words are one option, not -h -v"},
    {{"korvane", "-platform"}, false, 2, "", "Missing value after '-platform'", "Qt's options need their values"},
    {{"korvane", "--help", "--bogus"}, false, 2, "", "Unknown option", "a usage error wins over --help"},
};

TEST(CommandLineTest, DecidesBetweenTheWindowAndAnAnswer)
{
    for (const Case& row : CASES) {
        SCOPED_TRACE(row.reason);
        const CommandLineOutcome outcome = CommandLine::parse(row.arguments, QStringLiteral("9.8.7.6"));
        EXPECT_EQ(outcome.startWindow, row.startWindow);
        EXPECT_EQ(outcome.exitCode, row.exitCode);
        if (row.inOutput.isEmpty())
            EXPECT_TRUE(outcome.standardOutput.isEmpty()) << outcome.standardOutput.toStdString();
        else
            EXPECT_TRUE(outcome.standardOutput.contains(row.inOutput)) << outcome.standardOutput.toStdString();
        if (row.inError.isEmpty())
            EXPECT_TRUE(outcome.standardError.isEmpty()) << outcome.standardError.toStdString();
        else
            EXPECT_TRUE(outcome.standardError.contains(row.inError)) << outcome.standardError.toStdString();
    }
}

} // namespace
