#include "platform/linux/LinuxNeighbourCache.h"

#include "platform/Log.h"
#include "platform/linux/NeighbourMessage.h"
#include "platform/linux/Netlink.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace korvane::platform {

namespace {

constexpr std::size_t NETLINK_BUFFER_SIZE = 65536;
constexpr int DUMP_ATTEMPTS = 4;

std::uint64_t keyOf(std::uint32_t address, int interfaceIndex)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(interfaceIndex)) << 32) | address;
}

} // namespace

LinuxNeighbourCache::LinuxNeighbourCache()
    : notifications_(openNetlink(RTMGRP_NEIGH, SOCK_NONBLOCK)), dumps_(openNetlink(0, 0)), buffer_(NETLINK_BUFFER_SIZE)
{
    // A dump that never ends must not hang the receive path.
    timeval timeout{2, 0};
    ::setsockopt(dumps_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::lock_guard lock(mutex_);
    resync();
}

void LinuxNeighbourCache::drain()
{
    std::lock_guard lock(mutex_);
    drainLocked();
}

bool LinuxNeighbourCache::resyncPending()
{
    std::lock_guard lock(mutex_);
    return resyncPending_;
}

std::optional<MacAddress> LinuxNeighbourCache::lookUp(std::uint32_t address, int interfaceIndex)
{
    std::lock_guard lock(mutex_);
    if (auto found = find(address, interfaceIndex))
        return found;
    drainLocked();
    return find(address, interfaceIndex);
}

std::optional<MacAddress> LinuxNeighbourCache::find(std::uint32_t address, int interfaceIndex) const
{
    const auto entry = entries_.find(keyOf(address, interfaceIndex));
    if (entry == entries_.end())
        return std::nullopt;
    return entry->second;
}

void LinuxNeighbourCache::drainLocked()
{
    if (resyncPending_)
        tryResync();
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        const ssize_t length = ::recvfrom(notifications_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                qCDebug(lcPlatform, "neighbour notifications lost; reading the neighbour table again");
                // What is still queued is older than the full read and would undo it.
                while (::recv(notifications_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT) >= 0 || errno == EINTR
                       || errno == ENOBUFS) {
                }
                tryResync();
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCWarning(lcPlatform, "neighbour notifications: %s", std::strerror(errno));
            return;
        }
        if (from.nl_pid != 0)
            continue;
        int remaining = static_cast<int>(length);
        for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer_.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining))
            apply(*header);
    }
}

void LinuxNeighbourCache::tryResync()
{
    try {
        resync();
    } catch (const std::exception& error) {
        qCWarning(lcPlatform, "cannot read the neighbour table: %s", error.what());
        resyncPending_ = true;
    }
}

void LinuxNeighbourCache::resync()
{
    for (int attempt = 1;; ++attempt) {
        entries_.clear();
        struct {
            nlmsghdr header;
            ndmsg body;
        } request{};
        request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
        request.header.nlmsg_type = RTM_GETNEIGH;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence_;
        request.body.ndm_family = AF_INET;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(dumps_.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                     sizeof kernel)
            < 0)
            throw systemError(errno, "neighbour dump request");
        bool interrupted = false;
        bool done = false;
        while (!done) {
            const ssize_t length = ::recv(dumps_.get(), buffer_.data(), buffer_.size(), 0);
            if (length < 0) {
                if (errno == EINTR)
                    continue;
                throw systemError(errno, "neighbour dump");
            }
            int remaining = static_cast<int>(length);
            for (const auto* header = reinterpret_cast<const nlmsghdr*>(buffer_.data()); NLMSG_OK(header, remaining);
                 header = NLMSG_NEXT(header, remaining)) {
                if (header->nlmsg_seq != sequence_)
                    continue;
                if (header->nlmsg_flags & NLM_F_DUMP_INTR)
                    interrupted = true;
                if (header->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                        if (error->error != 0)
                            throw systemError(-error->error, "neighbour dump");
                    }
                    continue;
                }
                apply(*header);
            }
        }
        // An interrupted dump is still right for every entry it gave; the
        // notifications queued meanwhile mend the rest.
        if (!interrupted || attempt == DUMP_ATTEMPTS)
            break;
    }
    resyncPending_ = false;
}

void LinuxNeighbourCache::apply(const nlmsghdr& header)
{
    const auto message = parseNeighbourMessage(header);
    if (!message)
        return;
    const std::uint64_t key = keyOf(message->address, message->interfaceIndex);
    if (!message->linkAddress) {
        entries_.erase(key);
        return;
    }
    entries_[key] = *message->linkAddress;
}

} // namespace korvane::platform
