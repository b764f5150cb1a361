#pragma once

#include "support/testbed/Process.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testbed {

// Hosts on one private switch, each a network namespace:
//
//   <name>-app    eth0 10.0.0.1/8            default route dev eth0
//   <name>-devK   eth0 10.K.0.1/8 + aliases  default route dev eth0   (K = 1..devices)
//   <name>-sw     bridge br0 with the other end of every host's veth
//
// Aliases of device host K are 10.K.0.2, 10.K.0.3, ... The machine's own
// namespace and its links are never touched.
//
// With a second link the app host also has eth1 on a second switch, with
// devices of its own (never a default route there):
//
//   <name>-app    eth1 172.16.0.1/16
//   <name>-devM   eth0 172.16.J.1/16   (J = 1..secondLinkDevices, M = devices + J)
//   <name>-sw2    bridge br0 with the other ends
//
// linkLocal puts the first switch in 169.254/16 instead: host h (app 0,
// device K) is 169.254.(h+1).1/16, aliases 169.254.(h+1).2, ...
struct TestBedOptions {
    int deviceHosts = 2;
    int aliasesPerDevice = 0;
    // Device hosts on the second switch; 0 gives the app host no second link.
    int secondLinkDevices = 0;
    // Whether every host has a default route on its eth0.
    bool defaultRoute = true;
    bool linkLocal = false;
    // Prefix of every namespace; empty gives "kvt<pid>-<n>", unique per process and bed.
    std::string name;
};

struct Host {
    std::string role;  // "app", "dev1", "dev2", ...
    std::string netns; // the namespace's name
    std::string interface = "eth0";
    std::string address;
    std::vector<std::string> aliases;
    int link = 0; // the switch it hangs off: 0 the first, 1 the second
    // The app host's second link, when there is one.
    std::string secondInterface;
    std::string secondAddress;
};

class TestBed {
public:
    // Builds the bed, or tears down what it made and gives the reason.
    static std::unique_ptr<TestBed> create(const TestBedOptions& options, std::string& error);

    // Why no bed can be built here (not root, no `ip`), or empty.
    static std::string unavailableReason();

    // Removes every namespace of a bed by its name; false with the reason when one stays.
    static bool destroy(const std::string& name, std::string& error);

    // Stops the processes it started, then removes the namespaces unless released.
    ~TestBed();

    TestBed(const TestBed&) = delete;
    TestBed& operator=(const TestBed&) = delete;

    const std::string& name() const { return name_; }
    const Host& app() const { return hosts_.front(); }
    // Devices of the first switch come first (0 .. deviceHosts-1), then those of the second.
    const Host& device(int index) const { return hosts_.at(static_cast<std::size_t>(index) + 1); }
    const std::vector<Host>& hosts() const { return hosts_; }
    const std::string& switchNetns() const { return switch_; }
    // Empty without a second link.
    const std::string& secondSwitchNetns() const { return secondSwitch_; }

    // Every program the bed runs or starts keeps its state and settings in
    // folders of the bed's own (XDG_STATE_HOME, XDG_CONFIG_HOME), shared by
    // its hosts and gone with it, never in the user's; a command may name
    // others with `env`.
    const std::string& homes() const { return homes_; }

    // Runs argv inside the namespace and waits for it (killed after the timeout).
    CommandResult run(const std::string& netns, const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // `ip <args>` in the namespace, e.g. ip(app().netns, {"addr", "add", ...}).
    CommandResult ip(const std::string& netns, const std::vector<std::string>& args) const;

    // Starts argv inside the namespace; the bed stops it when it goes.
    Process& spawn(const std::string& netns, const std::vector<std::string>& argv, ProcessOptions options = {});

    // Leaves the namespaces in place after destruction (for the command line tool).
    void release() { released_ = true; }

private:
    TestBed() = default;
    bool build(const TestBedOptions& options, std::string& error);
    bool buildSwitch(const std::string& netns, const std::vector<std::pair<std::string, std::string>>& ports,
                     std::string& error) const;
    // Waits until `expected` links that `ip link show WHICH...` lists are up
    // (and forwarding, for bridge ports: WHICH = master br0).
    bool waitUntilLinksAreUp(const std::string& netns, const std::vector<std::string>& which, std::size_t expected,
                             std::string& error) const;

    std::string name_;
    std::string switch_;
    std::string secondSwitch_;
    std::vector<Host> hosts_;
    std::vector<std::string> inNamespace(const std::string& netns, const std::vector<std::string>& argv) const;

    std::string homes_;
    std::vector<std::unique_ptr<Process>> processes_;
    bool released_ = false;
};

// For tests: a bed, or why there is none and whether that must fail the test
// (under CI=true a bed is required).
struct TestBedOrReason {
    std::unique_ptr<TestBed> bed;
    std::string reason;
    bool required = false;
};
TestBedOrReason createForTest(const TestBedOptions& options);

// The path of `ip`, found once.
const std::string& ipCommand();

} // namespace korvane::testbed
