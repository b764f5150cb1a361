// korvane-testbed: builds, enters and removes the namespace test bed that the
// tests use, so that scripts and demos run on the same hosts.
//
//   korvane-testbed up NAME [--devices N] [--aliases K] [--second-link N]
//                          [--no-default-route] [--link-local]
//       builds the bed and leaves it up; prints one line per host:
//       ROLE NETNS ADDRESS [ALIAS...]; the app host's second address (eth1)
//       follows its first when it has a second link
//   korvane-testbed exec NAME ROLE [--] COMMAND [ARGUMENT...]
//       runs a command inside host ROLE (app, dev1, dev2, ...)
//   korvane-testbed down NAME
//       removes every namespace of the bed

#include "support/testbed/TestBed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using korvane::testbed::TestBed;

int usage()
{
    std::fprintf(stderr,
                 "usage: korvane-testbed up NAME [--devices N] [--aliases K] [--second-link N]\n"
                 "                          [--no-default-route] [--link-local]\n"
                 "       korvane-testbed exec NAME ROLE [--] COMMAND [ARGUMENT...]\n"
                 "       korvane-testbed down NAME\n");
    return 2;
}

bool parseCount(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (!*text || *end || parsed < 0 || parsed > 60000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

int up(int argc, char** argv)
{
    korvane::testbed::TestBedOptions options;
    options.name = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-default-route" || option == "--link-local") {
            (option == "--link-local" ? options.linkLocal : options.defaultRoute) = option == "--link-local";
            continue;
        }
        int* target = option == "--devices"       ? &options.deviceHosts
                    : option == "--aliases"       ? &options.aliasesPerDevice
                    : option == "--second-link"   ? &options.secondLinkDevices
                                                  : nullptr;
        if (!target || i + 1 >= argc || !parseCount(argv[i + 1], *target)) {
            std::fprintf(stderr, "korvane-testbed: bad option %s\n", option.c_str());
            return usage();
        }
        ++i;
    }
    std::string error;
    auto bed = TestBed::create(options, error);
    if (!bed) {
        std::fprintf(stderr, "korvane-testbed: cannot build %s: %s\n", options.name.c_str(), error.c_str());
        return 1;
    }
    bed->release();
    for (const auto& host : bed->hosts()) {
        std::printf("%s %s %s", host.role.c_str(), host.netns.c_str(), host.address.c_str());
        if (!host.secondAddress.empty())
            std::printf(" %s", host.secondAddress.c_str());
        for (const auto& alias : host.aliases)
            std::printf(" %s", alias.c_str());
        std::printf("\n");
    }
    return 0;
}

int exec(int argc, char** argv)
{
    const std::string netns = std::string(argv[2]) + "-" + argv[3];
    int first = 4;
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    if (first >= argc)
        return usage();
    struct stat info{};
    if (netns.find('/') != std::string::npos || ::stat(("/run/netns/" + netns).c_str(), &info) != 0) {
        std::fprintf(stderr, "korvane-testbed: no host %s in bed %s\n", argv[3], argv[2]);
        return 1;
    }
    const std::string& ip = korvane::testbed::ipCommand();
    std::vector<char*> args{const_cast<char*>(ip.c_str()), const_cast<char*>("netns"), const_cast<char*>("exec"),
                            const_cast<char*>(netns.c_str())};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(ip.c_str(), args.data());
    std::fprintf(stderr, "korvane-testbed: cannot run %s: %s\n", ip.c_str(), std::strerror(errno));
    return 1;
}

int down(const char* name)
{
    std::string error;
    if (!TestBed::destroy(name, error)) {
        std::fprintf(stderr, "korvane-testbed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    if (command == "up")
        return up(argc, argv);
    if (command == "exec" && argc >= 5)
        return exec(argc, argv);
    if (command == "down" && argc == 3)
        return down(argv[2]);
    return usage();
}
