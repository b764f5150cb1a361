#pragma once

#include "tests/support/Process.h"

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
struct TestBedOptions {
    int deviceHosts = 2;
    int aliasesPerDevice = 0;
    // Prefix of every namespace; empty gives "kvt<pid>-<n>", unique per process and bed.
    std::string name;
};

struct Host {
    std::string role;  // "app", "dev1", "dev2", ...
    std::string netns; // the namespace's name
    std::string interface = "eth0";
    std::string address;
    std::vector<std::string> aliases;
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
    const Host& device(int index) const { return hosts_.at(static_cast<std::size_t>(index) + 1); }
    const std::vector<Host>& hosts() const { return hosts_; }
    const std::string& switchNetns() const { return switch_; }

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
    bool waitUntilLinksAreUp(std::string& error) const;

    std::string name_;
    std::string switch_;
    std::vector<Host> hosts_;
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
