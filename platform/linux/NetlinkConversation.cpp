#include "platform/linux/NetlinkConversation.h"

#include "platform/linux/Netlink.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace korvane::platform {

namespace {

constexpr std::size_t BUFFER_SIZE = 65536;

// The routing socket, connected to the kernel so that no other sender reaches it.
UniqueFd kernelSocket()
{
    UniqueFd socket(openNetlink(0, 0));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        throw systemError(errno, "netlink connect");
    return socket;
}

int refusal(const nlmsghdr& header)
{
    if (header.nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
        return EIO;
    return -static_cast<const nlmsgerr*>(NLMSG_DATA(&header))->error;
}

} // namespace

NetlinkConversation::NetlinkConversation() : NetlinkConversation(kernelSocket()) {}

NetlinkConversation::NetlinkConversation(UniqueFd socket) : socket_(std::move(socket)), buffer_(BUFFER_SIZE)
{
    // A reply that never comes must not hang the caller.
    timeval timeout{2, 0};
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void NetlinkConversation::send(std::uint16_t type, std::uint16_t flags, std::span<const std::byte> body)
{
    std::vector<std::byte> request(NLMSG_SPACE(body.size()));
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(body.size()));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = ++sequence_;
    std::memcpy(request.data(), &header, sizeof header);
    if (!body.empty())
        std::memcpy(request.data() + NLMSG_HDRLEN, body.data(), body.size());
    for (;;) {
        if (::send(socket_.get(), request.data(), header.nlmsg_len, 0) >= 0)
            return;
        if (errno != EINTR)
            throw systemError(errno, "netlink request");
    }
}

int NetlinkConversation::receive()
{
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
        if (length >= 0)
            return static_cast<int>(length);
        if (errno != EINTR)
            throw systemError(errno, "netlink reply");
    }
}

bool NetlinkConversation::dump(std::uint16_t type, std::span<const std::byte> body, int attempts, const Reply& reply,
                               const std::function<void()>& restart)
{
    for (int attempt = 1;; ++attempt) {
        send(type, NLM_F_REQUEST | NLM_F_DUMP, body);
        bool interrupted = false;
        bool done = false;
        while (!done) {
            forEachMessage(buffer_.data(), receive(), [&](const nlmsghdr& header) {
                if (done || header.nlmsg_seq != sequence_)
                    return;
                if (header.nlmsg_flags & NLM_F_DUMP_INTR)
                    interrupted = true;
                if (header.nlmsg_type == NLMSG_DONE) {
                    done = true;
                    return;
                }
                if (header.nlmsg_type == NLMSG_ERROR) {
                    if (const int error = refusal(header); error != 0)
                        throw systemError(error, "netlink dump");
                    return;
                }
                reply(header);
            });
        }
        if (!interrupted)
            return true;
        if (attempt >= attempts)
            return false;
        // What the interrupted dump gave may hold entries gone since.
        restart();
    }
}

int NetlinkConversation::ask(std::uint16_t type, std::span<const std::byte> body,
                             const std::function<bool(const nlmsghdr&)>& answer)
{
    send(type, NLM_F_REQUEST, body);
    for (;;) {
        std::optional<int> outcome;
        forEachMessage(buffer_.data(), receive(), [&](const nlmsghdr& header) {
            if (outcome || header.nlmsg_seq != sequence_)
                return;
            if (header.nlmsg_type == NLMSG_ERROR) {
                const int error = refusal(header);
                outcome = error == 0 ? EIO : error;
                return;
            }
            if (answer(header))
                outcome = 0;
        });
        if (outcome)
            return *outcome;
    }
}

} // namespace korvane::platform
