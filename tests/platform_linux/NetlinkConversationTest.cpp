// The netlink conversation against a peer that answers as the kernel would,
// over a socket pair, so that interrupted dumps, refusals and late replies to
// earlier requests come exactly when the test says.

#include "platform/linux/NetlinkConversation.h"

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <system_error>
#include <vector>

using namespace korvane::platform;

namespace {

using Message = std::vector<std::uint8_t>;
using Packet = std::vector<std::uint8_t>; // what one receive gives

Message message(std::uint16_t type, std::uint32_t sequence, std::uint16_t flags, const void* body, std::size_t size)
{
    Message bytes(NLMSG_SPACE(size));
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + NLMSG_HDRLEN, body, size);
    return bytes;
}

// A link whose index tells which message it was.
Message link(int index, std::uint32_t sequence, std::uint16_t flags = 0)
{
    ifinfomsg body{};
    body.ifi_index = index;
    return message(RTM_NEWLINK, sequence, flags, &body, sizeof body);
}

Message done(std::uint32_t sequence, std::uint16_t flags = 0)
{
    const int status = 0;
    return message(NLMSG_DONE, sequence, flags, &status, sizeof status);
}

Message refusal(std::uint32_t sequence, int error)
{
    nlmsgerr body{};
    body.error = error;
    return message(NLMSG_ERROR, sequence, 0, &body, sizeof body);
}

Message shortRefusal(std::uint32_t sequence)
{
    const int error = -EPERM;
    return message(NLMSG_ERROR, sequence, 0, &error, sizeof error);
}

Packet packet(std::initializer_list<Message> messages)
{
    Packet bytes;
    for (const Message& one : messages)
        bytes.insert(bytes.end(), one.begin(), one.end());
    return bytes;
}

int indexOf(const nlmsghdr& header)
{
    return static_cast<const ifinfomsg*>(NLMSG_DATA(&header))->ifi_index;
}

constexpr std::uint16_t INTR = NLM_F_DUMP_INTR;

class NetlinkConversationTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }

    // A new conversation with a peer of its own.
    void reset()
    {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        conversation_.emplace(UniqueFd(ends[0]));
        peer_ = UniqueFd(ends[1]);
    }

    // Queued before the request is sent: the first request's sequence is 1.
    void queue(const std::vector<Packet>& packets)
    {
        for (const Packet& packet : packets)
            ASSERT_EQ(::send(peer_.get(), packet.data(), packet.size(), 0), static_cast<ssize_t>(packet.size()));
    }

    // Each request received: its type, flags and sequence.
    std::vector<nlmsghdr> requests()
    {
        std::vector<nlmsghdr> found;
        std::uint8_t buffer[256];
        for (;;) {
            const ssize_t length = ::recv(peer_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (length < static_cast<ssize_t>(sizeof(nlmsghdr)))
                return found;
            nlmsghdr header{};
            std::memcpy(&header, buffer, sizeof header);
            found.push_back(header);
        }
    }

    std::optional<NetlinkConversation> conversation_;
    UniqueFd peer_;
};

TEST_F(NetlinkConversationTest, DumpsAreAskedAgainWhileInterruptedAndReadOnlyInTheirOwnSequence)
{
    struct Case {
        const char* reason;
        std::vector<Packet> replies;
        int attempts;
        bool complete;
        std::vector<int> links; // given since the last restart
        int restarts;
    };
    const Case cases[] = {
        {"a whole dump across two receives", {packet({link(1, 1)}), packet({link(2, 1), done(1)})}, 4, true, {1, 2}, 0},
        {"interrupted once, then whole",
         {packet({link(1, 1, INTR), link(2, 1, INTR), done(1, INTR)}), packet({link(3, 2), done(2)})}, 4, true, {3},
         1},
        {"the kernel may mark only the end as interrupted",
         {packet({link(1, 1), done(1, INTR)}), packet({link(2, 2), done(2)})}, 4, true, {2}, 1},
        {"interrupted at every try: the last one's entries stand",
         {packet({link(1, 1, INTR), done(1, INTR)}), packet({link(2, 2, INTR), done(2, INTR)})}, 2, false, {2}, 1},
        {"a late reply to an earlier request, its end included, is skipped",
         {packet({link(9, 0), done(0)}), packet({link(1, 1), done(1)})}, 4, true, {1}, 0},
        {"an acknowledgement is no refusal", {packet({refusal(1, 0), link(1, 1), done(1)})}, 4, true, {1}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        reset();
        queue(test.replies);
        std::vector<int> links;
        int restarts = 0;
        const ifinfomsg body{};
        const bool complete = conversation_->dump(
            RTM_GETLINK, requestBody(body), test.attempts, [&](const nlmsghdr& header) { links.push_back(indexOf(header)); },
            [&] {
                links.clear();
                ++restarts;
            });
        EXPECT_EQ(complete, test.complete);
        EXPECT_EQ(links, test.links);
        EXPECT_EQ(restarts, test.restarts);
        const auto asked = requests();
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(restarts + 1));
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].nlmsg_type, RTM_GETLINK);
            EXPECT_EQ(asked[i].nlmsg_flags, NLM_F_REQUEST | NLM_F_DUMP);
            EXPECT_EQ(asked[i].nlmsg_seq, i + 1) << "each try in a sequence of its own";
            EXPECT_EQ(asked[i].nlmsg_len, NLMSG_LENGTH(sizeof body));
        }
    }
}

TEST_F(NetlinkConversationTest, ADumpTheKernelRefusesThrowsItsErrno)
{
    queue({packet({refusal(0, -EBUSY)}), packet({link(1, 1), refusal(1, -EPERM)})});
    const rtmsg body{};
    try {
        conversation_->dump(RTM_GETROUTE, requestBody(body), 4, [](const nlmsghdr&) {}, [] {});
        FAIL() << "no refusal";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EPERM) << "the refusal of its own sequence, not the late one";
    }
}

TEST_F(NetlinkConversationTest, AQuestionGivesItsAnswerOrTheErrnoItWasRefusedWith)
{
    struct Case {
        const char* reason;
        std::vector<Packet> replies;
        int result;
        std::vector<int> offered;
    };
    const Case cases[] = {
        {"the first reply the caller takes", {packet({link(7, 1), link(8, 1)})}, 0, {7}},
        {"replies the caller passes over are skipped", {packet({link(-1, 1)}), packet({link(2, 1)})}, 0, {-1, 2}},
        {"a late answer and refusal to an earlier question are skipped",
         {packet({link(9, 0), refusal(0, -EPERM)}), packet({link(1, 1)})}, 0, {1}},
        {"the errno of its own refusal", {packet({refusal(0, -EPERM), refusal(1, -ENETUNREACH)})}, ENETUNREACH, {}},
        {"acknowledged without an answer", {packet({refusal(1, 0)})}, EIO, {}},
        {"a refusal cut short", {packet({shortRefusal(1)})}, EIO, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        reset();
        queue(test.replies);
        std::vector<int> offered;
        const rtmsg body{};
        // Negative indices stand for replies that are no answer.
        const int result = conversation_->ask(RTM_GETROUTE, requestBody(body), [&](const nlmsghdr& header) {
            offered.push_back(indexOf(header));
            return indexOf(header) >= 0;
        });
        EXPECT_EQ(result, test.result);
        EXPECT_EQ(offered, test.offered);
        const auto asked = requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].nlmsg_type, RTM_GETROUTE);
        EXPECT_EQ(asked[0].nlmsg_flags, NLM_F_REQUEST);
        EXPECT_EQ(asked[0].nlmsg_seq, 1u);
    }
}

} // namespace
