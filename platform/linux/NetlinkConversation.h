#pragma once

#include "platform/linux/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct nlmsghdr;

namespace korvane::platform {

// Requests to the kernel's routing netlink and their replies, one request at a
// time: each carries a sequence of its own and only replies of that sequence
// are read, so a late reply to an earlier request that gave up is skipped.
// Not safe from several threads at once.
class NetlinkConversation {
public:
    using Reply = std::function<void(const nlmsghdr&)>;

    // A socket of its own in the network namespace of the calling thread.
    // Throws std::system_error when netlink is not available.
    NetlinkConversation();
    // Speaks over `socket`, connected to whatever answers as the kernel does.
    explicit NetlinkConversation(UniqueFd socket);

    // Asks for a dump of `type` (`body` being its family's header) and hands
    // each message of it to `reply`. A dump the kernel marks as interrupted
    // (things changed under it) is asked again, after `restart`, up to
    // `attempts` times in all; false when the last was interrupted too, and
    // what it gave is kept. Throws std::system_error when the request cannot
    // be sent, no reply comes for 2 s, or the kernel refuses it (its errno).
    bool dump(std::uint16_t type, std::span<const std::byte> body, int attempts, const Reply& reply,
              const std::function<void()>& restart);

    // Asks one question and hands its replies to `answer` until it takes one
    // (returns true). 0 once taken; else the errno the kernel refused it with
    // (EIO when it acknowledged without answering). Throws std::system_error
    // when the request cannot be sent or no reply comes for 2 s.
    int ask(std::uint16_t type, std::span<const std::byte> body, const std::function<bool(const nlmsghdr&)>& answer);

private:
    void send(std::uint16_t type, std::uint16_t flags, std::span<const std::byte> body);
    int receive();

    UniqueFd socket_;
    std::vector<std::uint8_t> buffer_;
    std::uint32_t sequence_ = 0;
};

// A request's body (a family's header, and what follows it) as it is sent.
template <class Body>
std::span<const std::byte> requestBody(const Body& body)
{
    return std::as_bytes(std::span(&body, 1));
}

} // namespace korvane::platform
