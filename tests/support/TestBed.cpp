#include "tests/support/TestBed.h"

#include "tests/support/NamespaceThread.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace korvane::testbed {

namespace {

using namespace std::chrono_literals;

constexpr char AUTO_PREFIX[] = "kvt";

// Host h's first address is 10.h.0.1; its aliases follow it.
std::string hostAddress(int host, int offset)
{
    const std::uint32_t value = (10u << 24) | (std::uint32_t(host) << 16) | (1u + std::uint32_t(offset));
    in_addr address{htonl(value)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 40)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::vector<std::string> namespacesStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    DIR* dir = ::opendir("/run/netns");
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0)
            found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Beds of test processes that died before their destructor ran. Only names of
// the automatic form kvt<pid>-<n>-<role> are touched, never a named bed.
void removeOrphans()
{
    const std::string prefix = AUTO_PREFIX;
    for (const std::string& netns : namespacesStartingWith(prefix)) {
        const auto first = netns.find('-');
        const auto second = first == std::string::npos ? first : netns.find('-', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string pid = netns.substr(prefix.size(), first - prefix.size());
        if (!allDigits(pid) || !allDigits(netns.substr(first + 1, second - first - 1)))
            continue;
        struct stat info{};
        if (::stat(("/proc/" + pid).c_str(), &info) == 0)
            continue;
        runCommand({ipCommand(), "netns", "del", netns}, 10s);
    }
}

std::string describe(const CommandResult& result)
{
    std::string text = result.error.empty() ? result.output : result.error;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.empty() ? "exit status " + std::to_string(result.status) : text;
}

} // namespace

const std::string& ipCommand()
{
    static const std::string path = [] {
        for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
            if (::access(candidate, X_OK) == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return path;
}

std::string TestBed::unavailableReason()
{
    if (::geteuid() != 0)
        return "building network namespaces needs root";
    if (ipCommand().empty())
        return "the ip command (iproute2) is not installed";
    return {};
}

std::unique_ptr<TestBed> TestBed::create(const TestBedOptions& options, std::string& error)
{
    error = unavailableReason();
    if (!error.empty())
        return nullptr;
    if (options.deviceHosts < 0 || options.deviceHosts > 200 || options.aliasesPerDevice < 0
        || options.aliasesPerDevice > 60000) {
        error = "device hosts must be 0 to 200 and aliases 0 to 60000";
        return nullptr;
    }
    static std::atomic<int> beds{0};
    std::unique_ptr<TestBed> bed(new TestBed());
    bed->name_ = options.name.empty()
        ? AUTO_PREFIX + std::to_string(::getpid()) + "-" + std::to_string(beds.fetch_add(1))
        : options.name;
    if (!validName(bed->name_)) {
        error = "a bed name is 1 to 40 letters, digits, '-' or '_': " + bed->name_;
        return nullptr;
    }
    if (!namespacesStartingWith(bed->name_ + "-").empty()) {
        error = "a bed named " + bed->name_ + " exists already";
        return nullptr;
    }
    removeOrphans();
    if (!bed->build(options, error)) {
        std::string ignored;
        destroy(bed->name_, ignored);
        bed->released_ = true;
        return nullptr;
    }
    return bed;
}

bool TestBed::destroy(const std::string& name, std::string& error)
{
    if (!validName(name)) {
        error = "not a bed name: " + name;
        return false;
    }
    bool ok = true;
    for (const std::string& netns : namespacesStartingWith(name + "-")) {
        const auto result = runCommand({ipCommand(), "netns", "del", netns}, 10s);
        if (!result.ok()) {
            error = "cannot remove " + netns + ": " + describe(result);
            ok = false;
        }
    }
    return ok;
}

TestBed::~TestBed()
{
    processes_.clear();
    if (released_)
        return;
    std::string ignored;
    destroy(name_, ignored);
}

bool TestBed::build(const TestBedOptions& options, std::string& error)
{
    switch_ = name_ + "-sw";
    for (int h = 0; h <= options.deviceHosts; ++h) {
        Host host;
        host.role = h == 0 ? "app" : "dev" + std::to_string(h);
        host.netns = name_ + "-" + host.role;
        host.address = hostAddress(h, 0);
        for (int k = 1; h > 0 && k <= options.aliasesPerDevice; ++k)
            host.aliases.push_back(hostAddress(h, k));
        hosts_.push_back(std::move(host));
    }

    std::ostringstream namespaces;
    namespaces << "netns add " << switch_ << "\n";
    for (const Host& host : hosts_)
        namespaces << "netns add " << host.netns << "\n";

    std::ostringstream bridge;
    bridge << "link set lo up\nlink add br0 type bridge\nlink set br0 up\n";
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        bridge << "link add p" << i << " type veth peer name " << hosts_[i].interface << " netns " << hosts_[i].netns << "\n"
               << "link set p" << i << " master br0\n"
               << "link set p" << i << " up\n";
    }

    const auto batch = [&](const std::vector<std::string>& prefix, const std::string& commands) {
        std::vector<std::string> argv{ipCommand()};
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        argv.insert(argv.end(), {"-batch", "-"});
        const auto result = runCommand(argv, 60s, commands);
        if (!result.ok())
            error = describe(result);
        return result.ok();
    };
    if (!batch({}, namespaces.str()) || !batch({"-n", switch_}, bridge.str()))
        return false;
    for (const Host& host : hosts_) {
        std::ostringstream setup;
        setup << "link set lo up\n"
              << "addr add " << host.address << "/8 dev " << host.interface << "\n"
              << "link set " << host.interface << " up\n"
              << "route add default dev " << host.interface << "\n";
        for (const std::string& alias : host.aliases)
            setup << "addr add " << alias << "/8 dev " << host.interface << "\n";
        if (!batch({"-n", host.netns}, setup.str())) {
            error = host.netns + ": " + error;
            return false;
        }
    }
    return waitUntilLinksAreUp(error);
}

bool TestBed::waitUntilLinksAreUp(std::string& error) const
{
    // The bridge forwards only once every port has carrier, which the kernel
    // settles asynchronously after the links are set up (usually at once).
    // Each change of a port is a link notification in the switch namespace.
    const int events = runInNamespace(switch_, [] {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    });
    if (events < 0) {
        error = "cannot watch the switch's links";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        const auto ports = ip(switch_, {"-d", "-o", "link", "show", "master", "br0"});
        std::size_t forwarding = 0;
        std::istringstream lines(ports.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("state UP") != std::string::npos && line.find("bridge_slave state forwarding") != std::string::npos)
                ++forwarding;
        }
        if (forwarding == hosts_.size()) {
            ::close(events);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{events, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            ::close(events);
            error = "bridge ports did not come up: " + ports.output;
            return false;
        }
        char drained[8192];
        while (::recv(events, drained, sizeof drained, 0) > 0) {
        }
    }
}

CommandResult TestBed::run(const std::string& netns, const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout) const
{
    std::vector<std::string> full{ipCommand(), "netns", "exec", netns};
    full.insert(full.end(), argv.begin(), argv.end());
    return runCommand(full, timeout);
}

CommandResult TestBed::ip(const std::string& netns, const std::vector<std::string>& args) const
{
    std::vector<std::string> full{ipCommand(), "-n", netns};
    full.insert(full.end(), args.begin(), args.end());
    return runCommand(full, 10s);
}

Process& TestBed::spawn(const std::string& netns, const std::vector<std::string>& argv, ProcessOptions options)
{
    std::vector<std::string> full{ipCommand(), "netns", "exec", netns};
    full.insert(full.end(), argv.begin(), argv.end());
    processes_.push_back(std::make_unique<Process>(full, std::move(options)));
    return *processes_.back();
}

TestBedOrReason createForTest(const TestBedOptions& options)
{
    TestBedOrReason result;
    const char* ci = std::getenv("CI");
    result.required = ci && std::string(ci) == "true";
    result.bed = TestBed::create(options, result.reason);
    return result;
}

} // namespace korvane::testbed
