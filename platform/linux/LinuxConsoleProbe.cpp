#include "platform/linux/LinuxConsoleProbe.h"

#include "platform/ErrorName.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"
#include "platform/linux/HttpStatusScanner.h"
#include "platform/linux/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane::platform {

using Clock = std::chrono::steady_clock;

namespace {

struct Request {
    QString address;
    std::uint16_t port = 0;
    ConsoleProbe::Handler done;
};

enum class Phase { Connecting, Sending, Reading };

struct Underway {
    QString address;
    UniqueFd socket;
    ConsoleProbe::Handler done;
    Clock::time_point started;
    Phase phase = Phase::Connecting;
    QByteArray request;
    qsizetype sent = 0;
    QByteArray received;
    HttpStatusScanner status;
};

ConsoleAnswer answer(ConsoleAnswer::Kind kind)
{
    ConsoleAnswer answer;
    answer.kind = kind;
    return answer;
}

ConsoleAnswer failed(int error)
{
    if (error == ECONNREFUSED)
        return answer(ConsoleAnswer::Kind::Refused);
    ConsoleAnswer unreachable = answer(ConsoleAnswer::Kind::Unreachable);
    unreachable.errorName = errnoName(error);
    return unreachable;
}

ConsoleAnswer notHttp()
{
    return failed(EPROTO);
}

QByteArray requestFor(const QString& address, std::uint16_t port, const QByteArray& userAgent)
{
    return "GET / HTTP/1.1\r\nHost: " + address.toLatin1() + ':' + QByteArray::number(port) + "\r\nUser-Agent: "
        + userAgent + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
}

} // namespace

struct LinuxConsoleProbe::State {
    std::mutex mutex;
    std::vector<Request> requests;
    bool stopping = false;

    UniqueFd epoll{::epoll_create1(EPOLL_CLOEXEC)};
    UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    QByteArray userAgent;
    std::chrono::milliseconds bound;

    // Probe thread only.
    std::uint64_t nextId = 1; // 0 stands for the wake descriptor
    std::unordered_map<std::uint64_t, Underway> checks;
    // Every check has the same bound, so deadlines fall due in the order checks began.
    std::deque<std::pair<Clock::time_point, std::uint64_t>> deadlines;

    void run();
    void start(Request request);
    void advance(std::uint64_t id);
    void finish(std::uint64_t id, const ConsoleAnswer& answer);
    bool watch(int fd, std::uint64_t id, std::uint32_t events, int operation);
    void expire(Clock::time_point now);
};

LinuxConsoleProbe::LinuxConsoleProbe(QByteArray userAgent, std::chrono::milliseconds bound)
    : state_(std::make_shared<State>())
{
    state_->userAgent = std::move(userAgent);
    state_->bound = bound;
    if (state_->epoll.get() < 0 || state_->wake.get() < 0)
        throw std::system_error(errno, std::generic_category(), "console probe");
    if (!state_->watch(state_->wake.get(), 0, EPOLLIN, EPOLL_CTL_ADD))
        throw std::system_error(errno, std::generic_category(), "console probe");
    thread_ = std::thread([state = state_] {
        nameThisThread("console");
        state->run();
    });
}

LinuxConsoleProbe::~LinuxConsoleProbe()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(state_->wake.get(), &one, sizeof one);
    thread_.join();
}

void LinuxConsoleProbe::Check(const QString& address, std::uint16_t port, Handler done)
{
    bool wasEmpty = false;
    {
        std::lock_guard lock(state_->mutex);
        wasEmpty = state_->requests.empty();
        state_->requests.push_back({address, port, std::move(done)});
    }
    // The thread takes every waiting request once woken: a burst costs one wake.
    if (!wasEmpty)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(state_->wake.get(), &one, sizeof one);
}

bool LinuxConsoleProbe::State::watch(int fd, std::uint64_t id, std::uint32_t events, int operation)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    return ::epoll_ctl(epoll.get(), operation, fd, &event) == 0;
}

void LinuxConsoleProbe::State::run()
{
    std::vector<epoll_event> events(64);
    for (;;) {
        std::vector<Request> started;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            started.swap(requests);
        }
        for (Request& request : started)
            start(std::move(request));
        expire(Clock::now());

        int timeout = -1;
        if (!deadlines.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadlines.front().first - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int ready = ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (ready < 0) {
            if (errno != EINTR)
                qCWarning(lcNet) << "console probe: epoll_wait failed:" << errnoName(errno);
            continue;
        }
        for (int i = 0; i < ready; ++i) {
            const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
            if (id == 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake.get(), &count, sizeof count);
                continue;
            }
            advance(id);
        }
    }
}

void LinuxConsoleProbe::State::start(Request request)
{
    const std::uint64_t id = nextId++;
    Underway& check = checks[id];
    check.address = request.address;
    check.done = std::move(request.done);
    check.started = Clock::now();
    deadlines.emplace_back(check.started + bound, id);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(request.port);
    if (::inet_pton(AF_INET, request.address.toLatin1().constData(), &to.sin_addr) != 1) {
        finish(id, failed(EINVAL));
        return;
    }
    check.socket = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (check.socket.get() < 0) {
        finish(id, failed(errno));
        return;
    }
    check.request = requestFor(request.address, request.port, userAgent);
    if (::connect(check.socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0 && errno != EINPROGRESS) {
        finish(id, failed(errno));
        return;
    }
    if (!watch(check.socket.get(), id, EPOLLOUT, EPOLL_CTL_ADD))
        finish(id, failed(errno));
}

void LinuxConsoleProbe::State::advance(std::uint64_t id)
{
    const auto found = checks.find(id);
    if (found == checks.end())
        return;
    Underway& check = found->second;
    const int fd = check.socket.get();

    if (check.phase == Phase::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            error = errno;
        if (error != 0) {
            finish(id, failed(error));
            return;
        }
        check.phase = Phase::Sending;
    }

    if (check.phase == Phase::Sending) {
        const auto sent = ::send(fd, check.request.constData() + check.sent,
                                 static_cast<std::size_t>(check.request.size() - check.sent), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR)
                finish(id, failed(errno));
            return;
        }
        check.sent += sent;
        if (check.sent < check.request.size())
            return;
        check.phase = Phase::Reading;
        if (!watch(fd, id, EPOLLIN, EPOLL_CTL_MOD))
            finish(id, failed(errno));
        return;
    }

    char buffer[4096];
    const std::size_t room = ReadLimit - static_cast<std::size_t>(check.received.size());
    const auto got = ::recv(fd, buffer, std::min(sizeof buffer, room), 0);
    if (got < 0) {
        if (errno != EAGAIN && errno != EINTR)
            finish(id, failed(errno));
        return;
    }
    if (got == 0) {
        finish(id, notHttp());
        return;
    }
    check.received.append(buffer, got);
    const auto scan = check.status.read(
        std::string_view(check.received.constData(), static_cast<std::size_t>(check.received.size())));
    if (scan.kind == HttpStatusScanner::Scan::Kind::NotHttp) {
        finish(id, notHttp());
        return;
    }
    if (scan.kind == HttpStatusScanner::Scan::Kind::More) {
        if (static_cast<std::size_t>(check.received.size()) >= ReadLimit)
            finish(id, notHttp());
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - check.started);
    ConsoleAnswer http = answer(ConsoleAnswer::Kind::Http);
    http.httpStatus = scan.status;
    http.elapsedMs = elapsed.count();
    finish(id, http);
}

void LinuxConsoleProbe::State::expire(Clock::time_point now)
{
    while (!deadlines.empty() && deadlines.front().first <= now) {
        const std::uint64_t id = deadlines.front().second;
        deadlines.pop_front();
        if (checks.contains(id))
            finish(id, answer(ConsoleAnswer::Kind::Timeout));
    }
}

void LinuxConsoleProbe::State::finish(std::uint64_t id, const ConsoleAnswer& outcome)
{
    const auto found = checks.find(id);
    // Closing the socket also takes it out of the epoll set.
    Handler done = std::move(found->second.done);
    if (outcome.kind != ConsoleAnswer::Kind::Http) {
        const QString why = outcome.kind == ConsoleAnswer::Kind::Refused ? QStringLiteral("refused")
            : outcome.kind == ConsoleAnswer::Kind::Timeout               ? QStringLiteral("no status line in time")
                                                                         : outcome.errorName;
        qCDebug(lcNet).noquote() << QStringLiteral("console check of %1: %2").arg(found->second.address, why);
    }
    checks.erase(found);
    done(outcome);
}

} // namespace korvane::platform
