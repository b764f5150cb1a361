// zelvoxa-device: one process playing any number of devices.
//
// Every device has its own IPv4 address on this host (aliases on an
// interface). One UDP socket on port 2689 of every address hears the
// discovery request; each device answers from its own address, chosen per
// reply with IP_PKTINFO, to the sender's address and port. A request sent to
// one device's address is answered by that device only. Port 8080 of each
// address serves that device's console page, or refuses, or stalls.

#include "ConsoleServer.h"
#include "services/common/ZelvoxaServices.h"
#include "support/datagram/DestinationReceive.h"
#include "support/datagram/PacketInfoSend.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using KeServices::Common::ZelvoxaServices;

constexpr std::size_t MAX_DATAGRAM = 65507;

struct Device {
    std::string address;
    in_addr raw{};
    std::string name; // UTF-8, as given
    std::vector<std::uint8_t> reply;
    ConsoleMode console;
};

struct Options {
    std::vector<Device> devices;
    int udpPort = 2689;
    int httpPort = 8080;
    int readyFd = -1;
    int requestsFd = -1;
    int spreadMs = 0;
    bool countConsoles = false;
};

const char USAGE[] = "usage: zelvoxa-device --device ADDRESS=NAME [--device ADDRESS=NAME ...] [--raw ADDRESS=HEX ...]\n"
                     "                      [--console ADDRESS=STATUS|refuse|stall ...]\n"
                     "                      [--udp-port PORT] [--http-port PORT|0] [--ready-fd FD] [--requests-fd FD]\n"
                     "                      [--spread MS] [--count-consoles]\n"
                     "  --device     a device answering from ADDRESS (an address of this host) with NAME (UTF-8)\n"
                     "  --raw        a device answering from ADDRESS with exactly these bytes (hex digits), to see\n"
                     "               how a scanner treats a malformed reply\n"
                     "  --console    how the web console of the device at ADDRESS behaves: answer its page with\n"
                     "               this HTTP STATUS (200 when not given), refuse connections, or stall (accept\n"
                     "               and never answer)\n"
                     "  --udp-port   port of the discovery requests (2689)\n"
                     "  --http-port  port of the web consoles (8080); 0 serves none\n"
                     "  --ready-fd   descriptor to write one byte to once every port is bound\n"
                     "  --requests-fd  descriptor to write one byte to for each discovery request heard, so a\n"
                     "               test can count the pings that reached the devices\n"
                     "  --spread     spread the answers to one broadcast evenly over MS milliseconds, as\n"
                     "               independent devices would, instead of sending them in one burst\n"
                     "  --count-consoles  on SIGTERM, print \"consoles answered: N\", the consoles that served\n"
                     "               their page at least once, and end\n";

[[noreturn]] void fail(int status, const std::string& message)
{
    std::fprintf(stderr, "zelvoxa-device: %s\n", message.c_str());
    if (status == 2)
        std::fputs(USAGE, stderr);
    std::exit(status);
}

std::optional<int> parseNumber(const std::string& text, int low, int high)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> hexBytes(const std::string& hex)
{
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<std::uint8_t> replyFrame(const std::string& name)
{
    const std::string payload = "ping:" + name;
    return ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::optional<ConsoleMode> consoleMode(const std::string& text)
{
    if (text == "refuse")
        return ConsoleMode{ConsoleMode::Kind::Refuse, 0};
    if (text == "stall")
        return ConsoleMode{ConsoleMode::Kind::Stall, 0};
    const auto status = parseNumber(text, 100, 599);
    if (!status)
        return std::nullopt;
    return ConsoleMode{ConsoleMode::Kind::Answer, *status};
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    std::set<std::string> addresses;
    std::map<std::string, ConsoleMode> consoles;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (option == "--count-consoles") {
            options.countConsoles = true;
            continue;
        }
        const bool known = option == "--device" || option == "--raw" || option == "--console" || option == "--udp-port"
            || option == "--http-port" || option == "--ready-fd" || option == "--requests-fd" || option == "--spread";
        if (!known)
            fail(2, "unknown option " + option);
        if (i + 1 >= argc)
            fail(2, "missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--console") {
            const auto equals = value.find('=');
            const auto mode = equals == std::string::npos ? std::nullopt : consoleMode(value.substr(equals + 1));
            if (!mode)
                fail(2, "--console needs ADDRESS=STATUS (100 to 599), ADDRESS=refuse or ADDRESS=stall, got \"" + value
                         + "\"");
            if (!consoles.emplace(value.substr(0, equals), *mode).second)
                fail(2, "two consoles for " + value.substr(0, equals));
        } else if (option == "--device" || option == "--raw") {
            const auto equals = value.find('=');
            if (equals == std::string::npos)
                fail(2, option + " needs ADDRESS=" + (option == "--raw" ? "HEX" : "NAME") + ", got \"" + value + "\"");
            Device device;
            device.address = value.substr(0, equals);
            device.name = value.substr(equals + 1);
            if (::inet_pton(AF_INET, device.address.c_str(), &device.raw) != 1)
                fail(2, "not an IPv4 address: \"" + device.address + "\"");
            if (!addresses.insert(device.address).second)
                fail(2, "two devices on " + device.address);
            if (option == "--raw") {
                const auto raw = hexBytes(device.name);
                if (!raw)
                    fail(2, "--raw needs hex digits in pairs, got \"" + device.name + "\"");
                device.reply = *raw;
            } else {
                device.reply = replyFrame(device.name);
            }
            if (device.reply.size() > MAX_DATAGRAM)
                fail(2, "the name of " + device.address + " does not fit one datagram");
            options.devices.push_back(std::move(device));
        } else {
            const int low = option == "--udp-port" ? 1 : 0;
            const int high = option == "--ready-fd" || option == "--requests-fd" ? 1 << 20 : option == "--spread" ? 60000 : 65535;
            const auto number = parseNumber(value, low, high);
            if (!number)
                fail(2, "bad value for " + option + ": \"" + value + "\"");
            int& target = option == "--udp-port" ? options.udpPort
                : option == "--http-port"        ? options.httpPort
                : option == "--ready-fd"         ? options.readyFd
                : option == "--requests-fd"      ? options.requestsFd
                                                 : options.spreadMs;
            target = *number;
        }
    }
    if (options.devices.empty())
        fail(2, "no device given");
    for (const auto& [address, mode] : consoles) {
        const auto device = std::find_if(options.devices.begin(), options.devices.end(),
                                         [&](const Device& d) { return d.address == address; });
        if (device == options.devices.end())
            fail(2, "--console for " + address + ", which is no device");
        device->console = mode;
    }
    return options;
}

std::string htmlEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string consolePage(const Device& device)
{
    const std::string name = htmlEscaped(device.name);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + name + "</title></head>\n<body><h1>" + name
        + "</h1>\n<p>Web console of " + name + " at " + device.address + ".</p></body></html>\n";
}

// Fails early and clearly when a device address is not one of this host's.
void requireLocal(const Device& device)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = device.raw;
    const bool ok = probe >= 0 && ::bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    const int error = errno;
    if (probe >= 0)
        ::close(probe);
    if (!ok)
        fail(1, device.address + " is not an address of this host: " + std::strerror(error));
}

int bindDiscovery(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail(1, std::string("no UDP socket: ") + std::strerror(errno));
    korvane::support::askForDestination(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
        fail(1, "cannot bind UDP port " + std::to_string(port) + ": " + std::strerror(errno));
    return fd;
}

void sendReply(int fd, const Device& device, const sockaddr_in& to, std::set<std::pair<std::string, int>>& warned)
{
    // From the device's own address, whichever of the host's it is.
    if (korvane::support::sendWithPacketInfo(fd, device.reply, to, 0, device.raw) >= 0)
        return;
    // One line per device and cause, not one per request.
    if (warned.insert({device.address, errno}).second)
        std::fprintf(stderr, "zelvoxa-device: reply from %s failed: %s\n", device.address.c_str(), std::strerror(errno));
}

[[noreturn]] void answerRequests(int fd, const std::vector<Device>& devices, std::chrono::milliseconds spread,
                                 int requestsFd)
{
    const std::uint8_t word[] = {'z', 'e', 'l', 'v', 'o', 'x', 'a'};
    const auto request = ZelvoxaServices::packagesByte(word);
    std::map<in_addr_t, const Device*> byAddress;
    for (const Device& device : devices)
        byAddress[device.raw.s_addr] = &device;
    std::set<std::pair<std::string, int>> warned;
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        const auto received = korvane::support::receiveWithDestination(fd, buffer);
        if (!received) {
            if (errno == EINTR)
                continue;
            fail(1, std::string("receive failed: ") + std::strerror(errno));
        }
        if (received->length != request.size() || !std::equal(request.begin(), request.end(), buffer.begin()))
            continue;
        const char heard = 'r';
        if (requestsFd >= 0 && ::write(requestsFd, &heard, 1) != 1)
            fail(1, "cannot write to --requests-fd " + std::to_string(requestsFd) + ": " + std::strerror(errno));
        const sockaddr_in& from = received->from;
        const auto addressed = received->to ? byAddress.find(received->to->s_addr) : byAddress.end();
        if (addressed != byAddress.end()) {
            sendReply(fd, *addressed->second, from, warned);
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (spread.count() > 0)
                std::this_thread::sleep_until(start + spread * i / devices.size());
            sendReply(fd, devices[i], from, warned);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    for (const Device& device : options.devices)
        requireLocal(device);
    const int discovery = bindDiscovery(options.udpPort);

    // Blocked before any thread starts, so only the waiting thread takes it.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    if (options.countConsoles)
        ::pthread_sigmask(SIG_BLOCK, &terminate, nullptr);

    ConsoleServer consoles;
    if (options.httpPort != 0) {
        std::vector<ConsoleSite> sites;
        for (const Device& device : options.devices)
            sites.push_back({device.address, device.raw, device.console, consolePage(device)});
        std::string error;
        if (!consoles.bind(sites, options.httpPort, error))
            fail(1, error);
        consoles.start();
    }

    if (options.countConsoles)
        std::thread([&consoles, terminate] {
            int signal = 0;
            ::sigwait(&terminate, &signal);
            std::printf("consoles answered: %zu\n", consoles.answeredSites());
            std::fflush(stdout);
            std::_Exit(0);
        }).detach();

    if (options.readyFd >= 0) {
        const char ready = '1';
        if (::write(options.readyFd, &ready, 1) != 1)
            fail(1, "cannot write to --ready-fd " + std::to_string(options.readyFd) + ": " + std::strerror(errno));
        ::close(options.readyFd);
    }
    answerRequests(discovery, options.devices, std::chrono::milliseconds(options.spreadMs), options.requestsFd);
}
