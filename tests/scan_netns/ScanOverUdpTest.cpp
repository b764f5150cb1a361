// The real korvane-scan on the app host of the namespace bed, answered by the
// device simulator: what it prints, how it ends, and what Prometheus reads.

#include "services/common/ZelvoxaServices.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedTest.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::ZelvoxaServices;

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::vector<std::uint8_t> frameOf(const std::string& payload)
{
    return ZelvoxaServices::packagesByte(std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

std::string wrongVersion()
{
    auto frame = frameOf("ping:tamble");
    frame[1] = 0x02;
    return hex(frame);
}

// A header that promises 255 payload bytes; 5 follow.
std::string lengthBeyondData()
{
    return hex({0x79, 0x01, 0x00, 0xff, 0x00, 0x00, 'i', 'n', 'g', ':', 't'});
}

// Elapsed times, the scan's duration, and which of a host's addresses the
// app learnt a MAC address for (the host asks for ours once, from one of
// them) vary from run to run. A text table's columns are told apart by the
// blanks between them, whose width follows the MAC column's.
std::string withoutTimes(const std::string& text)
{
    const std::string mac = "[0-9a-f]{2}(:[0-9a-f]{2}){5}";
    std::string out = std::regex_replace(text, std::regex("\"elapsedMs\": ?[0-9]+"), "\"elapsedMs\":N");
    out = std::regex_replace(out, std::regex("\"mac\": ?(\"" + mac + "\"|null)"), "\"mac\":M");
    out = std::regex_replace(out, std::regex("mac=\"(" + mac + ")?\""), "mac=\"M\"");
    out = std::regex_replace(out, std::regex(",[0-9]+,(" + mac + ")?,([^,\r\n]*),([a-z]*)\r\n"), ",N,M,$3,$4\r\n");
    if (out.rfind("ADDRESS ", 0) == 0) {
        out = std::regex_replace(out, std::regex(mac), "");
        out = std::regex_replace(out, std::regex("   +"), "  ");
        out = std::regex_replace(out, std::regex(" +\n"), "\n");
    }
    return std::regex_replace(out, std::regex("korvane_scan_duration_seconds [0-9]+\\.[0-9]{3}\n"),
                              "korvane_scan_duration_seconds S\n");
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

const char TEXT_TABLE[] = "ADDRESS  NAME  DEVICE NAME  MODEL  INTERFACE  MAC  SUBNET  VENDOR\n"
                          "10.1.0.1  Hall, \"A\"  ruskel  ruskel  eth0  local\n"
                          "10.1.0.2  tamble  tamble  eth0  local\n"
                          "10.1.0.7  Phòng khách  vispen  vispen  eth0  local\n";

// The veths' addresses are locally administered: no maker.
const char NDJSON[] =
    "{\"address\":\"10.1.0.1\",\"elapsedMs\":N,\"interface\":\"eth0\",\"mac\":M,\"model\":\"ruskel\","
    "\"name\":\"Hall, \\\"A\\\"\",\"realName\":\"ruskel\",\"subnet\":\"local\",\"vendor\":null}\n"
    "{\"address\":\"10.1.0.2\",\"elapsedMs\":N,\"interface\":\"eth0\",\"mac\":M,\"model\":\"tamble\",\"name\":\"\","
    "\"realName\":\"tamble\",\"subnet\":\"local\",\"vendor\":null}\n"
    "{\"address\":\"10.1.0.7\",\"elapsedMs\":N,\"interface\":\"eth0\",\"mac\":M,\"model\":\"vispen\","
    "\"name\":\"Phòng khách\",\"realName\":\"vispen\",\"subnet\":\"local\",\"vendor\":null}\n";

const char CSV[] = "address,name,realName,model,interface,elapsedMs,mac,vendor,subnet\r\n"
                   "10.1.0.1,\"Hall, \"\"A\"\"\",ruskel,ruskel,eth0,N,M,,local\r\n"
                   "10.1.0.2,,tamble,tamble,eth0,N,M,,local\r\n"
                   "10.1.0.7,Phòng khách,vispen,vispen,eth0,N,M,,local\r\n";

const char PROMETHEUS[] =
    "# HELP korvane_device_info A device that answered the last scan.\n"
    "# TYPE korvane_device_info gauge\n"
    "korvane_device_info{address=\"10.1.0.1\",interface=\"eth0\",mac=\"M\",model=\"ruskel\",name=\"Hall, "
    "\\\"A\\\"\",real_name=\"ruskel\"} 1\n"
    "korvane_device_info{address=\"10.1.0.2\",interface=\"eth0\",mac=\"M\",model=\"tamble\",name=\"\","
    "real_name=\"tamble\"} 1\n"
    "korvane_device_info{address=\"10.1.0.7\",interface=\"eth0\",mac=\"M\",model=\"vispen\",name=\"Phòng "
    "khách\",real_name=\"vispen\"} 1\n"
    "# HELP korvane_scan_devices Devices that answered the last scan.\n"
    "# TYPE korvane_scan_devices gauge\n"
    "korvane_scan_devices 3\n"
    "# HELP korvane_scan_duration_seconds How long the last scan listened for answers.\n"
    "# TYPE korvane_scan_duration_seconds gauge\n"
    "korvane_scan_duration_seconds S\n";

// The simulator on a host of the bed, once it listens; no console.
Process& startSimulator(TestBed& bed, const std::string& netns, std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), {"--http-port", "0"});
    return startDeviceSimulator(bed, netns, std::move(arguments));
}

class ScanOverUdpTest : public TestBedTest {
protected:
    ScanOverUdpTest() { options_.aliasesPerDevice = 6; }

    // Seven devices on device host 1: three listed, one without a model code,
    // three whose replies are malformed.
    void startDevices()
    {
        const Host& host = bed_->device(0);
        const auto at = [&](int i) { return i == 0 ? host.address : host.aliases.at(static_cast<std::size_t>(i - 1)); };
        start(host.netns, {"--device", at(0) + "=ruskel<Hall, \"A\">", "--device", at(1) + "=tamble",
                           "--device", at(2) + "=other<Lab>", "--raw", at(3) + "=" + wrongVersion(),
                           "--raw", at(4) + "=" + lengthBeyondData(), "--raw", at(5) + "=" + hex(frameOf("pong:tamble")),
                           "--device", at(6) + "=vispen<Phòng khách>"});
    }

    Process& start(const std::string& netns, std::vector<std::string> arguments)
    {
        return startSimulator(*bed_, netns, std::move(arguments));
    }

    CommandResult scan(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), KORVANE_SCAN);
        return bed_->run(bed_->app().netns, arguments, 30s);
    }
};

TEST_F(ScanOverUdpTest, EachRunPrintsExactlyTheListedDevicesAndEndsWithItsStatus)
{
    startDevices();
    const std::string usage = "usage: korvane-scan [--timeout SECONDS]";
    const struct {
        std::vector<std::string> arguments;
        std::string output; // times masked
        int status;
        std::string error; // held by standard error
        const char* reason;
    } runs[] = {
        {{"--timeout", "1"}, TEXT_TABLE, 0, "", "text: aligned, no bold into a pipe"},
        {{"--timeout", "1", "--format", "ndjson"}, NDJSON, 0, "", "ndjson: one object a line, in order of arrival"},
        {{"--timeout", "1", "--format", "csv"}, CSV, 0, "", "csv: quoted comma and quotes, CR LF"},
        {{"--timeout", "1", "--format", "prometheus"}, PROMETHEUS, 0, "", "prometheus: escaped label values"},
        {{"--timeout", "1", "--format", "ndjson", "--all"},
         std::string(NDJSON).insert(std::string(NDJSON).find("{\"address\":\"10.1.0.7\""),
                                    "{\"address\":\"10.1.0.3\",\"elapsedMs\":N,\"interface\":\"eth0\",\"mac\":M,"
                                    "\"model\":null,\"name\":\"Lab\",\"realName\":\"other\",\"subnet\":\"local\","
                                    "\"vendor\":null}\n"),
         0, "", "--all adds the reply without a model code, model null"},
        {{"--timeout", "1", "--interface", "eth0"}, TEXT_TABLE, 0, "", "--interface naming the one link"},
        {{"--timeout", "1", "--interface", "nosuch0"}, "", 3, "korvane-scan: no interface to ping on: nosuch0",
         "--interface naming no interface: nothing sent"},
        {{"--timeout", "x"}, "", 2, "korvane-scan: --timeout takes seconds from 0.1 to 3600, not \"x\"\n" + usage,
         "usage error: message, then usage"},
        {{"--help"}, usage, 0, "", "help on standard output"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        const CommandResult result = scan(run.arguments);
        EXPECT_EQ(result.status, run.status) << result.error;
        if (run.arguments.front() == "--help")
            EXPECT_EQ(result.output.rfind(run.output, 0), 0u) << result.output;
        else
            EXPECT_EQ(withoutTimes(result.output), run.output);
        EXPECT_NE(result.error.find(run.error), std::string::npos) << result.error;
    }
}

TEST_F(ScanOverUdpTest, JsonIsOneArrayWithEveryField)
{
    startDevices();
    const CommandResult result = scan({"--timeout", "1", "--format", "json"});
    ASSERT_EQ(result.status, 0) << result.error;
    const CommandResult jq = runCommand({"jq", "-c", ".[] | [.address, .name, .realName, .model, .interface]"}, 10s,
                                        result.output);
    ASSERT_EQ(jq.status, 0) << jq.error;
    EXPECT_EQ(jq.output, "[\"10.1.0.1\",\"Hall, \\\"A\\\"\",\"ruskel\",\"ruskel\",\"eth0\"]\n"
                         "[\"10.1.0.2\",\"\",\"tamble\",\"tamble\",\"eth0\"]\n"
                         "[\"10.1.0.7\",\"Phòng khách\",\"vispen\",\"vispen\",\"eth0\"]\n");
}

TEST_F(ScanOverUdpTest, VerboseGivesEachDroppedDatagramItsReason)
{
    startDevices();
    const CommandResult result = scan({"--timeout", "1", "-v"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(withoutTimes(result.output), TEXT_TABLE) << "diagnostics stay off standard output";
    const std::vector<std::string> lines = linesOf(result.error);
    const struct {
        std::string line;
        const char* reason;
    } expected[] = {
        {"korvane-scan: ping on eth0 (10.0.0.1): sent", "the interface, its address and the outcome"},
        {"korvane-scan: 10.0.0.1 on eth0: dropped: own address", "the ping coming back"},
        {"korvane-scan: 10.1.0.3 on eth0: dropped: no model code (tamble, ruskel, vispen) at the start of the name: "
         "\"other<Lab>\"",
         "no model code"},
        {"korvane-scan: 10.1.0.4 on eth0: dropped: no valid frame: wrong marker or version (79 02 00)",
         "wrong version"},
        {"korvane-scan: 10.1.0.5 on eth0: dropped: no valid frame: length field 255 needs 261 bytes, 11 received",
         "length beyond the data"},
        {"korvane-scan: 10.1.0.6 on eth0: dropped: not a reply: no \"ing:\" prefix: \"pong:tamble\"",
         "no prefix: the payload as the device built it"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.reason);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), e.line), 1) << result.error;
    }
    EXPECT_EQ(lines.size(), std::size(expected)) << result.error;
}

// On a cable without a gateway there is no connectivity level, and the ping
// still comes back: it is this host's own, not a malformed reply.
class ScanWithoutDefaultRouteTest : public TestBedTest {
protected:
    ScanWithoutDefaultRouteTest() { options_.defaultRoute = false; }
};

TEST_F(ScanWithoutDefaultRouteTest, TheOwnPingIsDroppedAsOwn)
{
    startSimulator(*bed_, bed_->device(0).netns, {"--device", bed_->device(0).address + "=tamble<Kho>"});
    const CommandResult result = bed_->run(bed_->app().netns, {KORVANE_SCAN, "--timeout", "1", "-v"}, 30s);
    EXPECT_EQ(result.status, 0) << result.error;
    const std::vector<std::string> lines = linesOf(result.error);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "korvane-scan: 10.0.0.1 on eth0: dropped: own address"), 1)
        << result.error;
    EXPECT_EQ(result.error.find("not a reply"), std::string::npos) << result.error;
}

// Replies spoofed from the app's subnet (10.0.0.0/8): its network address and
// its broadcast address, which no host can have. The device host holds only
// host addresses, so that it sends from them as from any other.
TEST_F(ScanOverUdpTest, RepliesFromTheSubnetsNetworkOrBroadcastAddressAreNotListed)
{
    const Host& host = bed_->device(0);
    for (const std::vector<std::string>& change :
         {std::vector<std::string>{"addr", "del", host.address + "/8", "dev", "eth0"},
          {"addr", "add", host.address + "/32", "dev", "eth0"},
          {"addr", "add", "10.255.255.255/32", "dev", "eth0"},
          {"addr", "add", "10.0.0.0/32", "dev", "eth0"},
          {"route", "replace", "default", "dev", "eth0"}}) {
        const auto result = bed_->ip(host.netns, change);
        ASSERT_TRUE(result.ok()) << result.error;
    }
    start(host.netns, {"--device", host.address + "=vispen<Kho>", "--device", "10.255.255.255=tamble<B>",
                       "--device", "10.0.0.0=tamble<N>"});
    const CommandResult result = scan({"--timeout", "1", "-v", "--format", "csv"});
    EXPECT_EQ(result.status, 0) << result.error;
    std::vector<std::string> listed;
    for (const std::string& row : linesOf(result.output))
        listed.push_back(row.substr(0, row.find(',')));
    EXPECT_EQ(listed, (std::vector<std::string>{"address", "10.1.0.1"})) << result.output;
    const std::vector<std::string> lines = linesOf(result.error);
    for (const char* line :
         {"korvane-scan: 10.255.255.255 on eth0: dropped: sent from the broadcast address of its subnet, which no host "
          "has",
          "korvane-scan: 10.0.0.0 on eth0: dropped: sent from the network address of its subnet, which no host has"}) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << result.error;
    }
}

TEST_F(ScanOverUdpTest, NdjsonReachesAPipeBeforeTheTimeoutEnds)
{
    startDevices();
    Process& scanner = bed_->spawn(bed_->app().netns, {KORVANE_SCAN, "--timeout", "60", "--format", "ndjson"});
    // Read while the scan has most of its minute to go.
    ASSERT_TRUE(scanner.waitForOutput("\"address\":\"10.1.0.7\"", 20s)) << scanner.standardError();
    EXPECT_FALSE(scanner.wait(0ms)) << "still listening";
    ::kill(scanner.pid(), SIGINT);
    EXPECT_EQ(scanner.wait(10s), 0) << "an interrupted scan that found devices";
    EXPECT_EQ(withoutTimes(scanner.standardOutput()), NDJSON);
}

TEST_F(ScanOverUdpTest, WatchPingsAgainPrintsEachDeviceOnceAndEndsWithZeroOnSigterm)
{
    startDevices();
    Process& scanner = bed_->spawn(bed_->app().netns,
                                   {KORVANE_SCAN, "--watch", "--interval", "1", "--format", "ndjson", "-v"});
    // The second ping's answers are dropped as listed already.
    ASSERT_TRUE(scanner.waitForOutput("10.1.0.7 on eth0: dropped: already listed", 20s, Process::Channel::Error))
        << scanner.standardError();
    ::kill(scanner.pid(), SIGTERM);
    EXPECT_EQ(scanner.wait(10s), 0);
    EXPECT_EQ(withoutTimes(scanner.standardOutput()), NDJSON);
}

TEST_F(ScanOverUdpTest, OutputThatCannotBeWrittenEndsWithFourNamingTheError)
{
    startDevices();
    const struct {
        std::string redirection;
        std::vector<std::string> arguments;
        std::string error;
        const char* reason;
    } runs[] = {
        {">/dev/full", {"--timeout", "1", "--format", "prometheus"}, "No space left on device",
         "a full disk: the scan's end is written at once"},
        {">&-", {"--timeout", "1", "--format", "json"}, "Bad file descriptor", "standard output closed"},
        {">/dev/full", {"--timeout", "1", "--format", "ndjson"}, "No space left on device",
         "streamed: the first device's line fails, and the scan ends"},
        {">/dev/full", {"--watch", "--interval", "600", "--format", "ndjson"}, "No space left on device",
         "a watcher ends too instead of running on writing nothing"},
        {">/dev/full", {"--help"}, "No space left on device", "the help, caught when standard output is closed"},
        {">&-", {"--version"}, "Bad file descriptor", "the version"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" " + run.redirection, KORVANE_SCAN};
        argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
        const CommandResult result = bed_->run(bed_->app().netns, argv, 30s);
        EXPECT_EQ(result.status, 4) << result.error;
        EXPECT_EQ(linesOf(result.error), std::vector<std::string>{"korvane-scan: could not write the output: " + run.error})
            << "one line, naming the error";
    }
}

TEST_F(ScanOverUdpTest, ScanEndsAsSoonAsItsReaderHasGone)
{
    startDevices();
    // head takes the three devices of the first ping and goes: nothing is
    // written after that, so only the watch on standard output can tell.
    // timeout (124) bounds a scanner that would not notice.
    const struct {
        std::string shell; // before the pipeline
        std::vector<std::string> arguments;
        std::string ended;
        std::string error; // all of standard error
        const char* reason;
    } runs[] = {
        {"", {"--watch", "--interval", "600"}, "141", "", "a watcher between pings: by SIGPIPE, as a write would"},
        {"", {"--timeout", "600"}, "141", "", "a long scan streaming ndjson"},
        {"trap '' PIPE;", {"--watch", "--interval", "600"}, "4", "korvane-scan: could not write the output: Broken pipe",
         "SIGPIPE ignored: the failure a write would get, and its status"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        std::vector<std::string> argv{
            "bash", "-c", run.shell + "timeout 20 \"$0\" --format ndjson \"$@\" | head -n 3; echo \"ended ${PIPESTATUS[0]}\"",
            KORVANE_SCAN};
        argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
        const CommandResult result = bed_->run(bed_->app().netns, argv, 30s);
        EXPECT_EQ(result.status, 0) << result.error;
        EXPECT_EQ(withoutTimes(result.output), std::string(NDJSON) + "ended " + run.ended + "\n");
        EXPECT_EQ(result.error, run.error.empty() ? "" : run.error + "\n");
    }
}

TEST_F(ScanOverUdpTest, TextfileKeepsThePreviousScanWhenTheDiskIsFull)
{
    const std::filesystem::path directory = std::filesystem::temp_directory_path()
        / ("korvane-scan-full-" + std::to_string(::getpid()) + "-" + bed_->name());
    std::filesystem::create_directories(directory);
    // A file system of two pages in a mount namespace of its own, which goes
    // with it: the previous scan takes one, a filler the other.
    const std::string script = "d=$1; mount -t tmpfs -o size=8k,mode=0755 korvane-full \"$d\" || exit 90\n"
                               "printf 'old\\n' >\"$d/korvane-scan.prom\"\n"
                               "dd if=/dev/zero of=\"$d/filler\" bs=4096 2>/dev/null\n"
                               "KORVANE_SCAN=$2 \"$3\" \"$d/korvane-scan.prom\" --timeout 0.3\n"
                               "echo \"writer ended $?\"; cat \"$d/korvane-scan.prom\"; ls -A \"$d\"\n";
    const CommandResult result = bed_->run(
        bed_->app().netns,
        {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", directory.string(), KORVANE_SCAN,
         SCAN_TEXTFILE},
        30s);
    std::filesystem::remove_all(directory);
    EXPECT_EQ(result.status, 0) << result.error;
    EXPECT_EQ(result.output, "writer ended 4\nold\nfiller\nkorvane-scan.prom\n")
        << "the previous scan stays, and no temporary file";
    EXPECT_NE(result.error.find("korvane-scan: could not write the output: No space left on device"), std::string::npos)
        << result.error;
}

TEST_F(ScanOverUdpTest, NoAnswerEndsWithOne)
{
    const CommandResult result = scan({"--timeout", "0.3", "--format", "json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "[\n]\n");
    EXPECT_NE(result.error.find("no device answered"), std::string::npos) << result.error;
}

TEST_F(ScanOverUdpTest, PortHeldByAnotherProgramEndsWithThreeNamingPortAndHolder)
{
    Process& holder = start(bed_->app().netns, {"--device", bed_->app().address + "=tamble"});
    const CommandResult result = scan({"--timeout", "1", "--format", "ndjson"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.error.find("port 2689 is in use by zelvoxa-device (pid " + std::to_string(holder.pid()) + ")"),
              std::string::npos)
        << result.error;
}

TEST_F(ScanOverUdpTest, TextfileIsReadByPromtoolAndServedByTheNodeExporter)
{
    startDevices();
    const std::filesystem::path directory = std::filesystem::temp_directory_path()
        / ("korvane-scan-textfile-" + std::to_string(::getpid()) + "-" + bed_->name());
    std::filesystem::create_directories(directory);
    // 0755 whatever the umask: the writer refuses a folder others may write.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                     | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                     | std::filesystem::perms::others_exec);
    const std::string file = (directory / "korvane-scan.prom").string();
    const CommandResult written = bed_->run(bed_->app().netns, {"env", std::string("KORVANE_SCAN=") + KORVANE_SCAN,
                                                                SCAN_TEXTFILE, file, "--timeout", "1"},
                                            30s);
    ASSERT_EQ(written.status, 0) << written.error;
    std::ifstream in(file);
    const std::string metrics((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(withoutTimes(metrics), PROMETHEUS);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left";

    const CommandResult lint = runCommand({"promtool", "check", "metrics"}, 30s, metrics);
    EXPECT_EQ(lint.status, 0) << lint.output << lint.error;

    // The exporter's own loopback inside the app host: nothing leaves the bed.
    Process& exporter = bed_->spawn(bed_->app().netns,
                                    {"prometheus-node-exporter", "--web.listen-address=127.0.0.1:9100",
                                     "--collector.disable-defaults", "--collector.textfile",
                                     "--collector.textfile.directory=" + directory.string()});
    ASSERT_TRUE(exporter.waitForOutput("Listening on", 20s, Process::Channel::Error)) << exporter.standardError();
    // Any HTTP client will do: the exporter answers plain GETs.
    const std::string client = "import urllib.request,sys;"
                               "sys.stdout.write(urllib.request.urlopen('http://127.0.0.1:9100/metrics',"
                               "timeout=10).read().decode())";
    const CommandResult page = bed_->run(bed_->app().netns, {"python3", "-c", client}, 30s);
    ASSERT_EQ(page.status, 0) << page.error;
    // The MAC address only of the host's address that asked for ours.
    for (const char* line :
         {"korvane_device_info\\{address=\"10\\.1\\.0\\.1\",interface=\"eth0\",mac=\"([0-9a-f:]{17})?\",model=\"ruskel\","
          "name=\"Hall, \\\\\"A\\\\\"\",real_name=\"ruskel\"\\} 1\n",
          "korvane_device_info\\{address=\"10\\.1\\.0\\.7\",interface=\"eth0\",mac=\"([0-9a-f:]{17})?\",model=\"vispen\","
          "name=\"Phòng khách\",real_name=\"vispen\"\\} 1\n",
          "\nkorvane_scan_devices 3\n"}) {
        EXPECT_TRUE(std::regex_search(page.output, std::regex(line))) << line << "\n" << page.output;
    }
    EXPECT_NE(page.output.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << page.output;
    std::filesystem::remove_all(directory);
}

// The app host on two switches: one device on each.
class ScanOnTwoLinksTest : public TestBedTest {
protected:
    ScanOnTwoLinksTest() { options_.secondLinkDevices = 1; }

    void SetUp() override
    {
        TestBedTest::SetUp();
        if (!bed_)
            return;
        for (const auto& [index, name] : {std::pair{0, "tamble<Sảnh>"}, std::pair{1, "vispen<Kho>"}}) {
            const Host& host = bed_->device(index);
            startSimulator(*bed_, host.netns, {"--device", host.address + "=" + name});
        }
    }
};

TEST_F(ScanOnTwoLinksTest, PingsEveryLinkOrOnlyTheNamedOnes)
{
    const std::string first = "{\"address\":\"10.1.0.1\",\"elapsedMs\":N,\"interface\":\"eth0\",\"mac\":M,"
                              "\"model\":\"tamble\",\"name\":\"Sảnh\",\"realName\":\"tamble\",\"subnet\":\"local\","
                              "\"vendor\":null}";
    const std::string second = "{\"address\":\"172.16.1.1\",\"elapsedMs\":N,\"interface\":\"eth1\",\"mac\":M,"
                               "\"model\":\"vispen\",\"name\":\"Kho\",\"realName\":\"vispen\",\"subnet\":\"local\","
                               "\"vendor\":null}";
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> lines; // in any order: two simulators answer independently
        std::vector<std::string> pinged;
        const char* reason;
    } runs[] = {
        {{}, {first, second}, {"eth0 (10.0.0.1)", "eth1 (172.16.0.1)"}, "one ping on each link, each reply with its link"},
        {{"--interface", "eth1"}, {second}, {"eth1 (172.16.0.1)"}, "only the link named"},
        {{"--interface", "eth1", "--interface", "eth0"}, {first, second}, {"eth0 (10.0.0.1)", "eth1 (172.16.0.1)"},
         "both named"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        std::vector<std::string> argv{KORVANE_SCAN, "--timeout", "1", "--format", "ndjson", "-v"};
        argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
        const CommandResult result = bed_->run(bed_->app().netns, argv, 30s);
        EXPECT_EQ(result.status, 0) << result.error;
        std::vector<std::string> lines = linesOf(withoutTimes(result.output));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, run.lines);
        std::vector<std::string> pinged;
        for (const std::string& line : linesOf(result.error)) {
            const std::string prefix = "korvane-scan: ping on ";
            if (line.rfind(prefix, 0) == 0)
                pinged.push_back(line.substr(prefix.size(), line.find("): sent") + 1 - prefix.size()));
        }
        EXPECT_EQ(pinged, run.pinged) << result.error;
    }
}

} // namespace
