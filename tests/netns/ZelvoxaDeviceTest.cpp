// zelvoxa-device on a device host with aliases, asked from the app host.

#include "platform/linux/LinuxConsoleProbe.h"
#include "services/common/ZelvoxaServices.h"
#include "support/testbed/NamespaceThread.h"
#include "tests/support/DeviceSimulator.h"
#include "tests/support/TestBedTest.h"
#include "support/testbed/UdpProbe.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace korvane::testbed;
using namespace std::chrono_literals;
using KeServices::Common::ZelvoxaServices;

namespace {

constexpr std::uint16_t PORT = 2689;
using Bytes = std::vector<std::uint8_t>;

Bytes frameOf(const std::string& payload)
{
    return ZelvoxaServices::packagesByte(Bytes(payload.begin(), payload.end()));
}

const Bytes REQUEST = frameOf("zelvoxa");

class ZelvoxaDeviceTest : public TestBedTest {
protected:
    ZelvoxaDeviceTest() { options_.aliasesPerDevice = 3; }

    const Host& device() const { return bed_->device(0); }

    // Starts the simulator on the device host and waits until it listens.
    Process& start(const std::vector<std::string>& arguments)
    {
        return startDeviceSimulator(*bed_, device().netns, arguments);
    }

    std::unique_ptr<UdpProbe> appProbe()
    {
        return runInNamespace(bed_->app().netns, [] { return std::make_unique<UdpProbe>("0.0.0.0", 0); });
    }
};

TEST_F(ZelvoxaDeviceTest, EachDeviceAnswersTheRequestFromItsOwnAddress)
{
    const std::string names[] = {"ZVX-1<Phòng ngủ>", "", "ZVX-3 &<>\"'"};
    const std::string addresses[] = {device().address, device().aliases[0], device().aliases[1]};
    std::vector<std::string> arguments;
    for (int i = 0; i < 3; ++i)
        arguments.insert(arguments.end(), {"--device", addresses[i] + "=" + names[i]});
    Process& simulator = start(arguments);
    auto probe = appProbe();

    probe->sendTo("255.255.255.255", PORT, REQUEST);
    std::set<std::pair<std::string, Bytes>> replies;
    for (int i = 0; i < 3; ++i) {
        const auto reply = probe->receive(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->to, bed_->app().address) << "answered to the sender's address and port";
        replies.insert({reply->from, reply->bytes});
    }
    std::set<std::pair<std::string, Bytes>> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert({addresses[i], frameOf("ping:" + names[i])});
    EXPECT_EQ(replies, expected);

    // What is not the request as this system builds it gets no answer; a
    // request to one address is answered by that device alone.
    const struct {
        Bytes datagram;
        const char* reason;
    } ignored[] = {
        {Bytes(REQUEST.begin(), REQUEST.end() - 1), "the request without its closing byte"},
        {frameOf("zelvoxa!"), "another payload"},
        {frameOf("ping:someone"), "a reply of another device"},
        {Bytes{'z', 'e', 'l', 'v', 'o', 'x', 'a'}, "the word without a frame"},
        {{}, "an empty datagram"},
    };
    for (const auto& row : ignored)
        probe->sendTo(addresses[1], PORT, row.datagram);
    for (int target : {1, 2}) {
        SCOPED_TRACE(addresses[target]);
        probe->sendTo(addresses[target], PORT, REQUEST);
        const auto reply = probe->receive(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->from, addresses[target]);
        EXPECT_EQ(reply->bytes, frameOf("ping:" + names[target]));
    }

    EXPECT_EQ(simulator.kill(), 128 + 9);
    EXPECT_EQ(simulator.standardOutput(), "");
    EXPECT_EQ(simulator.standardError(), "") << "nothing is printed on the happy path";
}

TEST_F(ZelvoxaDeviceTest, ServesAConsolePageNamingTheDevice)
{
    // Web servers in tests listen on 127.0.0.1 only.
    start({"--device", "127.0.0.1=ZVX-7 <script>alert(1)</script> & Đèn"});
    const auto fetch = [](const char* path) {
        httplib::Client client("127.0.0.1", 8080);
        client.set_connection_timeout(5);
        auto response = client.Get(path);
        return response ? std::make_pair(response->status, response->body) : std::make_pair(-1, std::string());
    };
    const auto [status, body] = runInNamespace(device().netns, [&] { return fetch("/"); });
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find("ZVX-7 &lt;script&gt;alert(1)&lt;/script&gt; &amp; Đèn"), std::string::npos) << body;
    EXPECT_EQ(body.find("<script>"), std::string::npos) << "the name is text, not markup";
    EXPECT_EQ(runInNamespace(device().netns, [&] { return fetch("/missing"); }).first, 404);
}

TEST_F(ZelvoxaDeviceTest, EachConsoleAnswersRefusesOrStallsAsItWasTold)
{
    using korvane::platform::ConsoleAnswer;
    using Kind = ConsoleAnswer::Kind;
    struct Case {
        std::string address;
        std::string console; // empty: as by default
        Kind kind;
        int httpStatus;
        const char* reason;
    };
    const Case cases[] = {
        {device().address, "", Kind::Http, 200, "a console page, by default"},
        {device().aliases[0], "503", Kind::Http, 503, "a status of choice"},
        {device().aliases[1], "refuse", Kind::Refused, 0, "no listener on that address"},
        {device().aliases[2], "stall", Kind::Timeout, 0, "accepts and never answers"},
    };
    std::vector<std::string> arguments;
    for (const Case& c : cases) {
        arguments.insert(arguments.end(), {"--device", c.address + "=ZVX-" + c.address});
        if (!c.console.empty())
            arguments.insert(arguments.end(), {"--console", c.address + "=" + c.console});
    }
    Process& simulator = start(arguments);

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, ConsoleAnswer> answers;
    auto probe = runInNamespace(bed_->app().netns, [] {
        return std::make_unique<korvane::platform::LinuxConsoleProbe>("korvane-test/1.0");
    });
    for (const Case& c : cases)
        probe->Check(QString::fromStdString(c.address), 8080, [&, address = c.address](const ConsoleAnswer& answer) {
            std::lock_guard lock(mutex);
            answers[address] = answer;
            changed.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return answers.size() == std::size(cases); }));
    }
    probe.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(answers[c.address].kind, c.kind);
        EXPECT_EQ(answers[c.address].httpStatus, c.httpStatus);
    }
    EXPECT_FALSE(simulator.wait(0ms));
    EXPECT_EQ(simulator.standardError(), "");
}

// A benchmark reads from the count that every listed device's console was checked.
TEST_F(ZelvoxaDeviceTest, TellsOnTermHowManyConsolesServedTheirPage)
{
    const std::string twice = device().address;
    const std::string otherPath = device().aliases[0];
    const std::string errorPage = device().aliases[1];
    Process& simulator = start({"--count-consoles", "--device", twice + "=ZVX-1", "--device", otherPath + "=ZVX-2",
                                "--device", errorPage + "=ZVX-3", "--console", errorPage + "=503", "--device",
                                device().aliases[2] + "=ZVX-4"});
    const auto fetch = [](const std::string& address, const char* path) {
        httplib::Client client(address, 8080);
        client.set_connection_timeout(5);
        const auto response = client.Get(path);
        return response ? response->status : -1;
    };
    runInNamespace(device().netns, [&] {
        EXPECT_EQ(fetch(twice, "/"), 200);
        EXPECT_EQ(fetch(twice, "/"), 200) << "a console checked again counts once";
        EXPECT_EQ(fetch(otherPath, "/missing"), 404) << "no page of its own: not counted";
        EXPECT_EQ(fetch(errorPage, "/"), 503) << "its page, though an error";
        return 0;
    });
    ::kill(simulator.pid(), SIGTERM);
    EXPECT_EQ(simulator.wait(10s), 0);
    EXPECT_EQ(simulator.standardOutput(), "consoles answered: 2\n");
}

TEST_F(ZelvoxaDeviceTest, BadOptionsAndTakenPortsEndWithAClearError)
{
    Process& first = start({"--device", device().address + "=first"});
    const std::string self = device().address + "=x";
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
        const char* reason;
    } cases[] = {
        {{}, 2, "no device", "nothing to play"},
        {{"--device"}, 2, "missing value", "an option without its value"},
        {{"--device", device().address}, 2, "ADDRESS=NAME", "no name"},
        {{"--device", "10.1.0.300=x"}, 2, "not an IPv4 address", "not an address"},
        {{"--device", self, "--device", self}, 2, "two devices", "one address twice"},
        {{"--device", self, "--udp-port", "0"}, 2, "--udp-port", "port zero"},
        {{"--device", self, "--http-port", "70000"}, 2, "--http-port", "beyond the last port"},
        {{"--device", self, "--colour"}, 2, "unknown option", "an unknown option"},
        {{"--device", self, "--console", device().address}, 2, "--console needs", "a console without its mode"},
        {{"--device", self, "--console", device().address + "=600"}, 2, "--console needs", "beyond the last status"},
        {{"--device", self, "--console", device().address + "=hang"}, 2, "--console needs", "an unknown mode"},
        {{"--device", self, "--console", "10.9.9.9=stall"}, 2, "which is no device", "a console of no device"},
        {{"--device", "10.9.9.9=x"}, 1, "not an address of this host", "an address the host lacks"},
        {{"--device", self, "--http-port", "0"}, 1, "UDP port 2689", "the discovery port is taken"},
        {{"--device", self, "--udp-port", "2690"}, 1, "TCP port 8080", "the console port is taken"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        std::vector<std::string> argv{ZELVOXA_DEVICE};
        argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
        const auto result = bed_->run(device().netns, argv);
        EXPECT_EQ(result.status, row.status);
        EXPECT_NE(result.error.find(row.says), std::string::npos) << result.error;
        EXPECT_EQ(result.output, "");
    }
    EXPECT_FALSE(first.wait(0ms)) << "the first simulator is unaffected";
}

} // namespace
