// korvane-scan --check-console on the app host of the namespace bed, against
// simulated consoles that answer, refuse and stall, and one on another subnet.

#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedTest.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <string>
#include <vector>

using namespace korvane::testbed;
using namespace std::chrono_literals;

namespace {

// Outside the subnet of every link of the app host, which has no default route.
const std::string FOREIGN = "192.168.1.100";

class ScanConsoleCheckTest : public TestBedTest {
protected:
    ScanConsoleCheckTest()
    {
        options_.aliasesPerDevice = 2;
        options_.defaultRoute = false;
    }

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        const Host& host = bed_->device(0);
        ASSERT_TRUE(bed_->ip(host.netns, {"addr", "add", FOREIGN + "/24", "dev", "eth0"}).ok());
        startDeviceSimulator(*bed_, host.netns,
                             {"--device", host.address + "=tamble<Answering>",
                              "--device", host.aliases[0] + "=tamble<Refusing>",
                              "--console", host.aliases[0] + "=refuse",
                              "--device", host.aliases[1] + "=tamble<Stalling>",
                              "--console", host.aliases[1] + "=stall",
                              "--device", FOREIGN + "=tamble<Factory>"});
    }

    CommandResult scan(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), KORVANE_SCAN);
        return bed_->run(bed_->app().netns, arguments, 30s);
    }

    // Each device's console as "address status httpStatus error", by address.
    std::string consolesOf(const std::string& json) const
    {
        const CommandResult jq = runCommand(
            {"jq", "-r", "sort_by(.address) | .[] | [.address, .console.status, .console.httpStatus, .console.error] | "
                         "map(. // \"-\" | tostring) | join(\" \")"},
            10s, json);
        EXPECT_EQ(jq.status, 0) << jq.error;
        return jq.output;
    }
};

TEST_F(ScanConsoleCheckTest, EveryOutcomeReachesEveryFormatAndARouteMendsTheForeignOne)
{
    const CommandResult json = scan({"--timeout", "1", "--check-console", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.error;
    EXPECT_EQ(consolesOf(json.output), "10.1.0.1 http 200 -\n"
                                       "10.1.0.2 refused - ECONNREFUSED\n"
                                       "10.1.0.3 timeout - ETIMEDOUT\n"
                                       "192.168.1.100 unreachable - ENETUNREACH\n");

    const CommandResult csv = scan({"--timeout", "1", "--check-console", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.error;
    EXPECT_NE(csv.output.find(",consoleStatus,consoleHttpStatus,consoleMs,consoleError\r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(csv.output, std::regex("10\\.1\\.0\\.1,.*,http,200,[0-9]+,\r\n"))) << csv.output;
    EXPECT_NE(csv.output.find(",eth0,"), std::string::npos);
    EXPECT_NE(csv.output.find(",unreachable,,,ENETUNREACH\r\n"), std::string::npos) << csv.output;

    const CommandResult metrics = scan({"--timeout", "1", "--check-console", "--format", "prometheus"});
    ASSERT_EQ(metrics.status, 0) << metrics.error;
    for (const char* line : {"korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 1\n",
                             "korvane_device_console_up{address=\"10.1.0.2\",interface=\"eth0\"} 0\n",
                             "korvane_device_console_up{address=\"10.1.0.3\",interface=\"eth0\"} 0\n",
                             "korvane_device_console_up{address=\"192.168.1.100\",interface=\"eth0\"} 0\n"})
        EXPECT_NE(metrics.output.find(line), std::string::npos) << line;
    EXPECT_TRUE(std::regex_search(metrics.output,
                                  std::regex("\nkorvane_device_console_seconds\\{address=\"10\\.1\\.0\\.1\",interface=\"eth0\"\\} "
                                             "[01]\\.[0-9]{3}\n")))
        << metrics.output;
    const CommandResult promtool = runCommand({"promtool", "check", "metrics"}, 10s, metrics.output);
    EXPECT_EQ(promtool.status, 0) << promtool.output << promtool.error;

    // The route the window will offer: the same device's console answers after it.
    ASSERT_TRUE(bed_->ip(bed_->app().netns, {"route", "add", FOREIGN + "/32", "dev", "eth0"}).ok());
    const CommandResult routed = scan({"--timeout", "1", "--check-console", "--format", "json"});
    ASSERT_EQ(routed.status, 0) << routed.error;
    EXPECT_NE(consolesOf(routed.output).find("192.168.1.100 http 200 -\n"), std::string::npos) << routed.output;
}

TEST_F(ScanConsoleCheckTest, WatchChecksEachNewDeviceOnceAndPrintsItWithItsAnswer)
{
    Process& scanner = bed_->spawn(bed_->app().netns, {KORVANE_SCAN, "--watch", "--interval", "1", "--check-console",
                                                       "--format", "ndjson", "-v"});
    // The stalling console is the last to end; a later ping finds every device listed.
    ASSERT_TRUE(scanner.waitForOutput("\"address\":\"10.1.0.3\"", 20s)) << scanner.standardError();
    ASSERT_TRUE(scanner.waitForOutput("10.1.0.3 on eth0: dropped: already listed", 20s, Process::Channel::Error))
        << scanner.standardError();
    ::kill(scanner.pid(), SIGTERM);
    EXPECT_EQ(scanner.wait(10s), 0);

    const std::string& output = scanner.standardOutput();
    const std::string& error = scanner.standardError();
    const struct {
        std::string address;
        std::string console;
    } devices[] = {
        {"10.1.0.1", "\"console\":{\"httpStatus\":200,\"ms\":"},
        {"10.1.0.2", "\"console\":{\"error\":\"ECONNREFUSED\",\"status\":\"refused\"}"},
        {"10.1.0.3", "\"console\":{\"error\":\"ETIMEDOUT\",\"status\":\"timeout\"}"},
        {FOREIGN, "\"console\":{\"error\":\"ENETUNREACH\",\"status\":\"unreachable\"}"},
    };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.address);
        const std::regex line("\\{\"address\":\"" + std::regex_replace(device.address, std::regex("\\."), "\\.")
                              + "\",[^\n]*\n");
        const auto lines = std::distance(std::sregex_iterator(output.begin(), output.end(), line), std::sregex_iterator());
        EXPECT_EQ(lines, 1) << output;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(output, found, line));
        EXPECT_NE(found.str().find(device.console), std::string::npos) << found.str();
        const std::string checked = device.address + ": console: ";
        EXPECT_EQ(error.find(checked), error.rfind(checked)) << "checked once: " << error;
    }
}

} // namespace
