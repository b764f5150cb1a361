#include "support/testbed/TestBed.h"

#include "support/testbed/NamespaceThread.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace korvane::testbed {

namespace {

using namespace std::chrono_literals;

constexpr char AUTO_PREFIX[] = "kvt";

std::string addressText(std::uint32_t value)
{
    in_addr address{htonl(value)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Host h's first address on the first switch is 10.h.0.1 (or 169.254.(h+1).1); its aliases follow it.
std::string hostAddress(int host, int offset, bool linkLocal)
{
    if (linkLocal)
        return addressText((169u << 24) | (254u << 16) | ((std::uint32_t(host) + 1) << 8) | (1u + std::uint32_t(offset)));
    return addressText((10u << 24) | (std::uint32_t(host) << 16) | (1u + std::uint32_t(offset)));
}

// Host j on the second switch (the app is 0) is 172.16.j.1.
std::string secondLinkAddress(int host)
{
    return addressText((172u << 24) | (16u << 16) | (std::uint32_t(host) << 8) | 1u);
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
        || options.aliasesPerDevice > 60000 || options.secondLinkDevices < 0 || options.secondLinkDevices > 200) {
        error = "device hosts must be 0 to 200 on each switch and aliases 0 to 60000";
        return nullptr;
    }
    if (options.linkLocal && options.aliasesPerDevice > 253) {
        error = "link-local hosts have at most 253 aliases";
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
    char homes[] = "/tmp/korvane-bed-XXXXXX";
    if (!::mkdtemp(homes)) {
        error = std::string("cannot make the bed's folders: ") + std::strerror(errno);
        return nullptr;
    }
    bed->homes_ = homes;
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
    if (!homes_.empty()) {
        std::error_code ignoredError;
        std::filesystem::remove_all(homes_, ignoredError);
    }
    if (released_)
        return;
    std::string ignored;
    destroy(name_, ignored);
}

bool TestBed::build(const TestBedOptions& options, std::string& error)
{
    switch_ = name_ + "-sw";
    const bool secondLink = options.secondLinkDevices > 0;
    if (secondLink)
        secondSwitch_ = name_ + "-sw2";
    const int prefix = options.linkLocal ? 16 : 8;
    for (int h = 0; h <= options.deviceHosts + options.secondLinkDevices; ++h) {
        Host host;
        host.role = h == 0 ? "app" : "dev" + std::to_string(h);
        host.netns = name_ + "-" + host.role;
        if (h <= options.deviceHosts) {
            host.address = hostAddress(h, 0, options.linkLocal);
            for (int k = 1; h > 0 && k <= options.aliasesPerDevice; ++k)
                host.aliases.push_back(hostAddress(h, k, options.linkLocal));
        } else {
            host.link = 1;
            host.address = secondLinkAddress(h - options.deviceHosts);
        }
        if (h == 0 && secondLink) {
            host.secondInterface = "eth1";
            host.secondAddress = secondLinkAddress(0);
        }
        hosts_.push_back(std::move(host));
    }

    std::ostringstream namespaces;
    namespaces << "netns add " << switch_ << "\n";
    if (secondLink)
        namespaces << "netns add " << secondSwitch_ << "\n";
    for (const Host& host : hosts_)
        namespaces << "netns add " << host.netns << "\n";

    const auto batch = [&](const std::vector<std::string>& prefixArgs, const std::string& commands) {
        std::vector<std::string> argv{ipCommand()};
        argv.insert(argv.end(), prefixArgs.begin(), prefixArgs.end());
        argv.insert(argv.end(), {"-batch", "-"});
        const auto result = runCommand(argv, 60s, commands);
        if (!result.ok())
            error = describe(result);
        return result.ok();
    };
    if (!batch({}, namespaces.str()))
        return false;

    std::vector<std::pair<std::string, std::string>> firstPorts;
    std::vector<std::pair<std::string, std::string>> secondPorts;
    for (const Host& host : hosts_)
        (host.link == 0 ? firstPorts : secondPorts).emplace_back(host.netns, host.interface);
    if (secondLink)
        secondPorts.insert(secondPorts.begin(), {app().netns, app().secondInterface});
    if (!buildSwitch(switch_, firstPorts, error) || (secondLink && !buildSwitch(secondSwitch_, secondPorts, error)))
        return false;

    for (const Host& host : hosts_) {
        const int hostPrefix = host.link == 0 ? prefix : 16;
        std::ostringstream setup;
        setup << "link set lo up\n"
              << "addr add " << host.address << "/" << hostPrefix << " dev " << host.interface << "\n"
              << "link set " << host.interface << " up\n";
        if (options.defaultRoute)
            setup << "route add default dev " << host.interface << "\n";
        for (const std::string& alias : host.aliases)
            setup << "addr add " << alias << "/" << hostPrefix << " dev " << host.interface << "\n";
        if (!host.secondInterface.empty())
            setup << "addr add " << host.secondAddress << "/16 dev " << host.secondInterface << "\n"
                  << "link set " << host.secondInterface << " up\n";
        if (!batch({"-n", host.netns}, setup.str())) {
            error = host.netns + ": " + error;
            return false;
        }
    }
    // The app's own ends too: until the kernel calls them up they do not count as running.
    return waitUntilLinksAreUp(switch_, {"master", "br0"}, firstPorts.size(), error)
        && (!secondLink || waitUntilLinksAreUp(secondSwitch_, {"master", "br0"}, secondPorts.size(), error))
        && waitUntilLinksAreUp(app().netns, {"type", "veth"}, secondLink ? 2 : 1, error);
}

// A bridge in `netns` with one veth per port; the port's end goes into its host as the given interface.
bool TestBed::buildSwitch(const std::string& netns, const std::vector<std::pair<std::string, std::string>>& ports,
                          std::string& error) const
{
    std::ostringstream bridge;
    bridge << "link set lo up\nlink add br0 type bridge\nlink set br0 up\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        bridge << "link add p" << i << " type veth peer name " << ports[i].second << " netns " << ports[i].first << "\n"
               << "link set p" << i << " master br0\n"
               << "link set p" << i << " up\n";
    }
    const auto result = runCommand({ipCommand(), "-n", netns, "-batch", "-"}, 60s, bridge.str());
    if (!result.ok())
        error = netns + ": " + describe(result);
    return result.ok();
}

bool TestBed::waitUntilLinksAreUp(const std::string& netns, const std::vector<std::string>& which,
                                  std::size_t expected, std::string& error) const
{
    // A link is up (and a bridge forwards on a port) only once it has carrier,
    // which the kernel settles asynchronously after the links are set up, up
    // to a second later. Each change is a link notification in the namespace.
    const bool bridgePorts = which.front() == "master";
    const int events = runInNamespace(netns, [] {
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
        std::vector<std::string> show{"-d", "-o", "link", "show"};
        show.insert(show.end(), which.begin(), which.end());
        const auto ports = ip(netns, show);
        std::size_t forwarding = 0;
        std::istringstream lines(ports.output);
        for (std::string line; std::getline(lines, line);) {
            const bool forwards = !bridgePorts || line.find("bridge_slave state forwarding") != std::string::npos;
            if (line.find("state UP") != std::string::npos && forwards)
                ++forwarding;
        }
        if (forwarding == expected) {
            ::close(events);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{events, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            ::close(events);
            error = netns + ": links did not come up: " + ports.output;
            return false;
        }
        char drained[8192];
        while (::recv(events, drained, sizeof drained, 0) > 0) {
        }
    }
}

std::vector<std::string> TestBed::inNamespace(const std::string& netns, const std::vector<std::string>& argv) const
{
    std::vector<std::string> full{ipCommand(), "netns", "exec", netns, "env", "XDG_STATE_HOME=" + homes_ + "/state",
                                  "XDG_CONFIG_HOME=" + homes_ + "/config"};
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

CommandResult TestBed::run(const std::string& netns, const std::vector<std::string>& argv,
                           std::chrono::milliseconds timeout) const
{
    return runCommand(inNamespace(netns, argv), timeout);
}

CommandResult TestBed::ip(const std::string& netns, const std::vector<std::string>& args) const
{
    std::vector<std::string> full{ipCommand(), "-n", netns};
    full.insert(full.end(), args.begin(), args.end());
    return runCommand(full, 10s);
}

Process& TestBed::spawn(const std::string& netns, const std::vector<std::string>& argv, ProcessOptions options)
{
    processes_.push_back(std::make_unique<Process>(inNamespace(netns, argv), std::move(options)));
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
