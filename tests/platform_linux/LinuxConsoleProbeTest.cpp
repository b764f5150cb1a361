#include "platform/linux/LinuxConsoleProbe.h"

#include "support/testbed/ScopedNamespace.h"
#include "tests/support/TestBedGTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace korvane::platform;
using namespace korvane::testbed;
using namespace std::chrono_literals;
using Kind = ConsoleAnswer::Kind;

namespace {

const QByteArray USER_AGENT = "korvane-test/1.0 (probe)";

enum class Then { Close, Hold };

// A TCP server on 127.0.0.1 and a free port that writes `answer` to every
// connection once it has read a request's end, then closes it or holds it
// open for good. It keeps what the first request said. An answer in pieces
// goes out a piece at a time, with a pause between, so that the reader gets
// them in reads of their own.
class TcpServer {
public:
    explicit TcpServer(std::string answer, Then then = Then::Close)
        : TcpServer(std::vector<std::string>{std::move(answer)}, then)
    {
    }
    TcpServer(std::vector<std::string> pieces, Then then) : pieces_(std::move(pieces)), then_(then)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0
            || ::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("no loopback server");
        port_ = ntohs(local.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TcpServer()
    {
        [[maybe_unused]] const auto written = ::write(stop_[1], "x", 1);
        thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::uint16_t port() const { return port_; }
    std::string firstRequest() const
    {
        std::lock_guard lock(mutex_);
        return firstRequest_;
    }

private:
    void serve()
    {
        for (;;) {
            pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents)
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                if (firstRequest_.empty())
                    firstRequest_ = request;
            }
            const int noDelay = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            for (std::size_t i = 0; i < pieces_.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(20ms);
                ::send(connection, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
            }
            if (then_ == Then::Hold)
                held_.push_back(connection);
            else
                ::close(connection);
        }
    }

    std::vector<std::string> pieces_;
    Then then_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::vector<int> held_;
    mutable std::mutex mutex_;
    std::string firstRequest_;
    std::thread thread_;
};

// A port of 127.0.0.1 that nothing listens on.
std::uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}

// Collects answers by key, so a test can wait for all of them with a bound.
class Answers {
public:
    ConsoleProbe::Handler into(int key)
    {
        return [this, key](const ConsoleAnswer& answer) {
            {
                std::lock_guard lock(mutex_);
                answers_[key].push_back(answer);
            }
            changed_.notify_all();
        };
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds bound = 10s)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return total() >= count; });
    }
    std::vector<ConsoleAnswer> of(int key)
    {
        std::lock_guard lock(mutex_);
        return answers_[key];
    }

private:
    std::size_t total() const
    {
        std::size_t count = 0;
        for (const auto& [key, list] : answers_)
            count += list.size();
        return count;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, std::vector<ConsoleAnswer>> answers_;
};

const QString LOOPBACK = QStringLiteral("127.0.0.1");

TEST(LinuxConsoleProbe, TellsEachKindOfAnswerApartWhileAllRunAtOnce)
{
    struct Case {
        std::string answer;
        Then then;
        Kind kind;
        int httpStatus;
        QString errorName;
        const char* reason;
    };
    const std::string longLine = "HTTP/1.1 200 " + std::string(70 * 1024, 'x');
    std::string interimFlood;
    while (interimFlood.size() <= LinuxConsoleProbe::ReadLimit)
        interimFlood += "HTTP/1.1 102 Processing\r\n\r\n";
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", Then::Close, Kind::Http, 200, {}, "a console page"},
        {"HTTP/1.0 404 Not Found\r\n\r\n", Then::Close, Kind::Http, 404, {}, "an error status is still an answer"},
        {"HTTP/1.1 302 Found\r\nLocation: http://192.0.2.1/\r\n\r\n", Then::Close, Kind::Http, 302, {},
         "a redirect is reported, not followed"},
        {"HTTP/1.1 503\r\n\r\n", Then::Close, Kind::Http, 503, {}, "a status line without a reason phrase"},
        {"HTTP/1.1 200 OK\n\n", Then::Close, Kind::Http, 200, {}, "a bare line feed ends the status line"},
        {"SSH-2.0-OpenSSH_9.2\r\n", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "another protocol"},
        {"", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "closed before a status line"},
        {"HTTP/1.1 2000 OK\r\n\r\n", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "four digits"},
        {"HTTP/2 200\r\n\r\n", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "not HTTP/1.x"},
        {"HTTP/1.1 200 OK", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "closed inside the status line"},
        {"HTTP/1.1 200 OK\r\n", Then::Hold, Kind::Http, 200, {}, "the status line is enough: no wait for headers"},
        {"SSH-2.0-", Then::Hold, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "no wait for the line end of non-HTTP"},
        {longLine, Then::Hold, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "64 KiB without a line end"},
        {"HTTP/1.1 200 OK", Then::Hold, Kind::Timeout, 0, {}, "a status line that never ends"},
        {"", Then::Hold, Kind::Timeout, 0, {}, "accepts and never answers"},
        {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", Then::Close, Kind::Http,
         200, {}, "interim answers come before the console's own"},
        {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", Then::Close,
         Kind::Http, 404, {}, "an interim answer's header lines are read past"},
        {"HTTP/1.1 102 Processing\r\n\r\n", Then::Hold, Kind::Timeout, 0, {}, "only interim answers until the deadline"},
        {"HTTP/1.1 100 Continue\r\n\r\n", Then::Close, Kind::Unreachable, 0, QStringLiteral("EPROTO"),
         "closed after an interim answer"},
        {interimFlood, Then::Hold, Kind::Unreachable, 0, QStringLiteral("EPROTO"), "64 KiB of interim answers"},
    };
    std::vector<std::unique_ptr<TcpServer>> servers;
    for (const Case& c : cases)
        servers.push_back(std::make_unique<TcpServer>(c.answer, c.then));

    Answers answers;
    LinuxConsoleProbe probe(USER_AGENT);
    const int refusedKey = static_cast<int>(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        probe.Check(LOOPBACK, servers[i]->port(), answers.into(static_cast<int>(i)));
    probe.Check(LOOPBACK, closedPort(), answers.into(refusedKey));

    ASSERT_TRUE(answers.waitFor(std::size(cases) + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.reason);
        const auto got = answers.of(static_cast<int>(i));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, c.kind);
        EXPECT_EQ(got[0].httpStatus, c.httpStatus);
        EXPECT_EQ(got[0].errorName, c.errorName);
        if (c.kind == Kind::Timeout)
            EXPECT_EQ(got[0].elapsedMs, 0);
        else
            EXPECT_LT(got[0].elapsedMs, ConsoleProbe::Bound.count());
    }
    const auto refused = answers.of(refusedKey);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind, Kind::Refused) << "a closed port";
}

// Each status line arrives in pieces, cut inside its version, its code and its line end.
TEST(LinuxConsoleProbe, ReadsPastInterimAnswersSplitOverReads)
{
    TcpServer server({"HTT", "P/1.1 10", "2 Processing\r", "\n\r\nHTTP/1.1 100 Continue\r\n", "\r\nHTTP/1.", "1 2",
                      "04 No Content\r", "\n\r\n"},
                     Then::Hold);
    Answers answers;
    LinuxConsoleProbe probe(USER_AGENT);
    probe.Check(LOOPBACK, server.port(), answers.into(0));
    ASSERT_TRUE(answers.waitFor(1));
    const auto got = answers.of(0);
    EXPECT_EQ(got[0].kind, Kind::Http);
    EXPECT_EQ(got[0].httpStatus, 204);
}

// The probe thread is woken only for a request into an empty queue: every
// request must still run, whether it joins a queue the thread has yet to
// take, comes from another thread meanwhile, or from an answer on the probe
// thread itself.
TEST(LinuxConsoleProbe, RunsEveryCheckWhetherAskedInABurstFromThreadsOrFromAnAnswer)
{
    TcpServer server("HTTP/1.1 200 OK\r\n\r\n");
    Answers answers;
    LinuxConsoleProbe probe(USER_AGENT);
    constexpr int Chained = 20;
    constexpr int PerThread = 15; // with the chain, within the server's backlog
    std::function<void(int)> chain = [&](int step) {
        probe.Check(LOOPBACK, server.port(), [&, step](const ConsoleAnswer& answer) {
            answers.into(step)(answer);
            if (step + 1 < Chained)
                chain(step + 1);
        });
    };
    chain(0);
    std::vector<std::thread> askers;
    for (int thread = 0; thread < 3; ++thread)
        askers.emplace_back([&, thread] {
            for (int i = 0; i < PerThread; ++i)
                probe.Check(LOOPBACK, server.port(), answers.into(Chained + thread * PerThread + i));
        });
    for (std::thread& asker : askers)
        asker.join();
    ASSERT_TRUE(answers.waitFor(Chained + 3 * PerThread, 20s));
    for (int key = 0; key < Chained + 3 * PerThread; ++key) {
        const auto got = answers.of(key);
        ASSERT_EQ(got.size(), 1u) << "check " << key;
        EXPECT_EQ(got[0].kind, Kind::Http) << "check " << key;
    }
}

TEST(LinuxConsoleProbe, SendsOneGetOfTheRootThatAsksToClose)
{
    TcpServer server("HTTP/1.1 200 OK\r\n\r\n");
    Answers answers;
    LinuxConsoleProbe probe(USER_AGENT);
    probe.Check(LOOPBACK, server.port(), answers.into(0));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_EQ(server.firstRequest(),
              "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
                  + "\r\nUser-Agent: korvane-test/1.0 (probe)\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

// The destructor joins the probe's thread, so whatever it did not call by then it never calls.
TEST(LinuxConsoleProbe, DropsChecksUnderWayWhenDestroyed)
{
    TcpServer stalling("", Then::Hold);
    std::atomic<int> called{0};
    {
        LinuxConsoleProbe probe(USER_AGENT);
        for (int i = 0; i < 20; ++i)
            probe.Check(LOOPBACK, stalling.port(), [&](const ConsoleAnswer&) { ++called; });
        probe.Check(LOOPBACK, closedPort(), [&](const ConsoleAnswer&) { ++called; });
    }
    EXPECT_LE(called.load(), 1) << "only the refused check may have ended before the destructor";
}

// Routes decide these, so they run in a namespace of their own: the app host of a bed without devices.
// The probe makes its sockets on its own thread, which it starts inside that namespace, so no check
// leaves it although Check is called from outside.
TEST(LinuxConsoleProbe, NamesWhyAnAddressCannotBeReached)
{
    std::unique_ptr<TestBed> bed;
    TestBedOptions options;
    options.deviceHosts = 0;
    options.defaultRoute = false;
    KORVANE_TESTBED_OR_SKIP(bed, options);
    const std::string& netns = bed->app().netns;
    ASSERT_TRUE(bed->ip(netns, {"route", "add", "unreachable", "192.168.2.0/24"}).ok());
    ASSERT_TRUE(bed->ip(netns, {"route", "add", "prohibit", "192.168.3.0/24"}).ok());

    struct Case {
        QString address;
        Kind kind;
        QString errorName;
        const char* reason;
    };
    const Case cases[] = {
        {QStringLiteral("192.168.1.100"), Kind::Unreachable, QStringLiteral("ENETUNREACH"), "no route to the subnet"},
        {QStringLiteral("192.168.2.100"), Kind::Unreachable, QStringLiteral("EHOSTUNREACH"), "an unreachable route"},
        {QStringLiteral("192.168.3.100"), Kind::Unreachable, QStringLiteral("EACCES"), "a prohibiting route"},
        {QStringLiteral("10.0.0.99"), Kind::Timeout, {}, "on the link, but no neighbour answers"},
        {QStringLiteral("10.0.0.1"), Kind::Refused, {}, "the host's own address, nothing listening"},
    };
    Answers answers;
    std::unique_ptr<LinuxConsoleProbe> probe;
    {
        ScopedNamespace inside(netns);
        probe = std::make_unique<LinuxConsoleProbe>(USER_AGENT);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        probe->Check(cases[i].address, 8080, answers.into(static_cast<int>(i)));
    ASSERT_TRUE(answers.waitFor(std::size(cases)));
    probe.reset();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].reason);
        const auto got = answers.of(static_cast<int>(i));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].kind, cases[i].kind);
        EXPECT_EQ(got[0].errorName, cases[i].errorName);
    }
}

} // namespace
