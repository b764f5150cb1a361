#include "platform/linux/ProcUdpPortOwners.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace korvane::platform {

namespace {

// Inodes of the sockets bound to local `port` in one table of /proc/net/udp form:
//   sl  local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
// where local_address is HEXADDRESS:HEXPORT.
void collectInodes(const std::string& table, std::uint16_t port, std::set<unsigned long>& inodes)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos || inode == 0)
            continue;
        unsigned long localPort = 0;
        if (std::sscanf(local.c_str() + colon + 1, "%lx", &localPort) != 1 || localPort != port)
            continue;
        inodes.insert(inode);
    }
}

std::optional<unsigned long> socketInode(const std::string& link)
{
    unsigned long inode = 0;
    char end = 0;
    if (std::sscanf(link.c_str(), "socket:[%lu%c", &inode, &end) != 2 || end != ']')
        return std::nullopt;
    return inode;
}

bool holdsOne(const std::string& fdDirectory, const std::set<unsigned long>& inodes)
{
    DIR* dir = ::opendir(fdDirectory.c_str());
    if (!dir)
        return false; // gone, or not ours to read
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64] = {};
        const std::string path = fdDirectory + "/" + entry->d_name;
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const auto inode = socketInode(std::string(target, static_cast<std::size_t>(length)));
        if (inode && inodes.count(*inode)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QString commandName(const std::string& procDirectory)
{
    std::ifstream in(procDirectory + "/comm");
    std::string name;
    std::getline(in, name);
    return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

bool isPid(const char* name)
{
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

} // namespace

ProcUdpPortOwners::ProcUdpPortOwners(std::string procRoot) : procRoot_(std::move(procRoot)) {}

std::optional<PortOwner> ProcUdpPortOwners::FindUdpPortOwner(std::uint16_t port)
{
    // A dual-stack socket on [::] holds the IPv4 port too.
    std::set<unsigned long> inodes;
    collectInodes(procRoot_ + "/thread-self/net/udp", port, inodes);
    collectInodes(procRoot_ + "/thread-self/net/udp6", port, inodes);
    if (inodes.empty())
        return std::nullopt;
    DIR* proc = ::opendir(procRoot_.c_str());
    if (!proc)
        return std::nullopt;
    std::optional<PortOwner> owner;
    while (const dirent* entry = ::readdir(proc)) {
        if (!isPid(entry->d_name))
            continue;
        const std::string directory = procRoot_ + "/" + entry->d_name;
        if (!holdsOne(directory + "/fd", inodes))
            continue;
        owner = PortOwner{commandName(directory), std::stoll(entry->d_name)};
        break;
    }
    ::closedir(proc);
    return owner;
}

} // namespace korvane::platform
