// The real executable's --help and --version: answered without a display,
// without the network and without claiming the running instance.

#include "support/testbed/NamespaceThread.h"
#include "tests/support/TestBedGTest.h"
#include "support/testbed/UdpProbe.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t PORT = 2689;

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        testbed::TestBedOptions options;
        options.deviceHosts = 1;
        KORVANE_TESTBED_OR_SKIP(bed, options);
        ASSERT_TRUE(runtime.isValid());
        // The peer: a device host listening on the discovery port.
        peer = std::make_unique<testbed::NamespaceThread>(bed->device(0).netns);
        listener = peer->call([] { return std::make_unique<testbed::UdpProbe>("0.0.0.0", PORT); });
    }

    // korvane on the app host as over SSH: no display of any kind, and a
    // runtime folder of its own where a started window would leave its lock.
    std::vector<std::string> korvane(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                      "XDG_RUNTIME_DIR=" + runtime.path().toStdString(), KORVANE_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    std::unique_ptr<testbed::TestBed> bed;
    QTemporaryDir runtime;
    std::unique_ptr<testbed::NamespaceThread> peer;
    std::unique_ptr<testbed::UdpProbe> listener;
};

struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string inOutput; // expected in standard output ("" = output empty)
    std::string inError;  // expected in standard error ("" = error empty)
    const char* reason;
};

const Case CASES[] = {
    {{"--version"}, 0, "korvane " KORVANE_VERSION_TEXT "\n", "", "the version, and nothing else"},
    {{"-v"}, 0, "korvane " KORVANE_VERSION_TEXT "\n", "", "the short form"},
    {{"--help"}, 0, "Usage: korvane [options]", "", "the usage names the program without an application object"},
    {{"-h"}, 0, "--version", "", "the help lists the options"},
    {{"--help-all"}, 0, "-platform <value>", "", "Qt's options are listed without an application object"},
    {{"-platform", "offscreen", "-style", "fusion", "--version"}, 0, "korvane " KORVANE_VERSION_TEXT, "",
     "Qt's own options are accepted beside ours"},
    {{"--no-such-option"}, 2, "", "Unknown option 'no-such-option'", "an unknown option is a usage error"},
    {{"-x", "--version"}, 2, "", "Usage: korvane", "the usage goes to standard error, and no version is printed"},
};

} // namespace

TEST_F(CommandLineTest, HelpVersionAndUsageErrorsTouchNeitherDisplayNorNetwork)
{
    // The path from the app host to the peer carries a broadcast: a ping
    // korvane sent would be heard.
    auto sender = testbed::runInNamespace(bed->app().netns, [] { return std::make_unique<testbed::UdpProbe>(); });
    sender->sendTo("255.255.255.255", PORT, std::vector<std::uint8_t>{1});
    ASSERT_TRUE(listener->receive(5s).has_value()) << "the test network carries no broadcast";

    for (const Case& row : CASES) {
        SCOPED_TRACE(row.reason);
        const auto result = bed->run(bed->app().netns, korvane(row.arguments), 20s);
        EXPECT_EQ(result.status, row.status) << result.error;
        if (row.inOutput.empty())
            EXPECT_EQ(result.output, "");
        else
            EXPECT_NE(result.output.find(row.inOutput), std::string::npos) << result.output;
        if (row.inError.empty())
            EXPECT_EQ(result.error, "");
        else
            EXPECT_NE(result.error.find(row.inError), std::string::npos) << result.error;
        EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "no instance lock or socket was made";
    }
    // Every row has ended, so a ping any of them sent is already queued.
    EXPECT_FALSE(listener->receive(200ms).has_value()) << "a command line answer sent a datagram";
}

TEST_F(CommandLineTest, QtsPlatformOptionStillReachesTheApplication)
{
    // No display and no QT_QPA_PLATFORM: only -platform lets the window start.
    auto& running = bed->spawn(bed->app().netns, korvane({"-platform", "offscreen"}));
    const auto ping = listener->receive(20s);
    ASSERT_TRUE(ping.has_value()) << "korvane did not start and ping: " << running.standardError();
    EXPECT_EQ(ping->from, bed->app().address);
    ::kill(running.pid(), SIGTERM);
    const auto status = running.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << running.standardError();
}
