#include "ConsoleChecks.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace korvane::bench::reference {

namespace {

constexpr std::size_t AtOnce = 16;
constexpr auto Bound = std::chrono::seconds(2);
const char Request[] = "GET / HTTP/1.1\r\nHost: device\r\nConnection: close\r\n\r\n";

QString statusOf(const std::string& line)
{
    // "HTTP/1.1 200 OK"
    const auto space = line.find(' ');
    if (!line.starts_with("HTTP/") || space == std::string::npos)
        return QStringLiteral("không phải HTTP");
    return QStringLiteral("HTTP %1").arg(QString::fromLatin1(line.substr(space + 1, 3)));
}

} // namespace

ConsoleChecks::ConsoleChecks(ArrivalInbox& inbox)
    : inbox_(inbox), epoll_(::epoll_create1(EPOLL_CLOEXEC)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    thread_ = std::thread([this] { run(); });
    thread_.detach();
}

void ConsoleChecks::check(in_addr address, int row)
{
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex_);
        wasEmpty = queue_.empty();
        queue_.emplace_back(address, row);
    }
    // A thread that has not taken the queue's head yet will take the rest too.
    if (wasEmpty) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }
}

void ConsoleChecks::run()
{
    ::pthread_setname_np(::pthread_self(), "korvane-console");
    epoll_event events[AtOnce + 1];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            while (running_.size() < AtOnce && !queue_.empty()) {
                const auto [address, row] = queue_.front();
                queue_.pop_front();
                lock.unlock();
                start(address, row);
                lock.lock();
            }
        }
        int timeout = -1;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = running_.begin(); it != running_.end();) {
            const int fd = it->first;
            const auto deadline = it->second.deadline;
            ++it;
            if (deadline <= now) {
                finish(fd, QStringLiteral("không trả lời sau 2 giây"));
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
        }
        const int ready = ::epoll_wait(epoll_, events, static_cast<int>(AtOnce + 1), timeout);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
                continue;
            }
            const auto found = running_.find(fd);
            if (found != running_.end())
                step(fd, found->second);
        }
    }
}

void ConsoleChecks::start(in_addr address, int row)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        inbox_.add(ConsoleState{row, QString::fromLocal8Bit(std::strerror(errno))});
        return;
    }
    sockaddr_in console{};
    console.sin_family = AF_INET;
    console.sin_port = htons(8080);
    console.sin_addr = address;
    running_[fd] = Check{row, std::chrono::steady_clock::now() + Bound, false, {}};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&console), sizeof console) != 0 && errno != EINPROGRESS) {
        finish(fd, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
}

void ConsoleChecks::step(int fd, Check& check)
{
    if (!check.sent) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0 || ::send(fd, Request, sizeof Request - 1, MSG_NOSIGNAL) < 0) {
            finish(fd, error == ECONNREFUSED ? QStringLiteral("từ chối kết nối")
                                             : QString::fromLocal8Bit(std::strerror(error ? error : errno)));
            return;
        }
        check.sent = true;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
        return;
    }
    char buffer[512];
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0)
        check.received.append(buffer, static_cast<std::size_t>(got));
    const auto end = check.received.find('\n');
    if (end != std::string::npos || got <= 0 || check.received.size() >= sizeof buffer)
        finish(fd, statusOf(check.received.substr(0, end)));
}

void ConsoleChecks::finish(int fd, const QString& state)
{
    inbox_.add(ConsoleState{running_.at(fd).row, state});
    running_.erase(fd);
    ::close(fd);
}

} // namespace korvane::bench::reference
