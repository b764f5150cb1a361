#include "ConsoleServer.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// A request head longer than this is not one a browser sends; it is cut off.
constexpr std::size_t MAX_REQUEST = 16 * 1024;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

std::string response(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status)
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

bool watch(int epoll, int fd, std::uint32_t events, int operation)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(epoll, operation, fd, &event) == 0;
}

} // namespace

bool ConsoleServer::bind(const std::vector<ConsoleSite>& sites, int port, std::string& error)
{
    sites_ = sites;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        error = std::string("no epoll: ") + std::strerror(errno);
        return false;
    }
    for (const ConsoleSite& site : sites_) {
        if (site.mode.kind == ConsoleMode::Kind::Refuse)
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = site.raw;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        // SO_REUSEADDR alone: a second simulator on the same address must fail, not share the port.
        if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 128) != 0
            || !watch(epoll_, fd, EPOLLIN, EPOLL_CTL_ADD)) {
            error = "cannot bind TCP port " + std::to_string(port) + " of " + site.address + " for its web console: "
                + std::strerror(errno);
            return false;
        }
        listeners_[fd] = &site;
    }
    return true;
}

void ConsoleServer::start()
{
    std::thread([this] { serve(); }).detach();
}

void ConsoleServer::serve()
{
    epoll_event events[64];
    for (;;) {
        const int ready = ::epoll_wait(epoll_, events, 64, -1);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (listeners_.contains(fd)) {
                accept(fd);
                continue;
            }
            const auto found = connections_.find(fd);
            if (found == connections_.end())
                continue;
            if (found->second.answer.empty())
                readRequest(fd, found->second);
            else
                writeAnswer(fd, found->second);
        }
    }
}

void ConsoleServer::accept(int listener)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (!watch(epoll_, fd, EPOLLIN, EPOLL_CTL_ADD)) {
        ::close(fd);
        return;
    }
    connections_[fd].site = listeners_.at(listener);
}

void ConsoleServer::readRequest(int fd, Connection& connection)
{
    char buffer[4096];
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        close(fd);
        return;
    }
    // A stalling console reads what comes and never answers, until the peer gives up.
    if (connection.site->mode.kind == ConsoleMode::Kind::Stall)
        return;
    connection.received.append(buffer, static_cast<std::size_t>(got));
    const bool headEnded = connection.received.find("\r\n\r\n") != std::string::npos;
    if (!headEnded && connection.received.size() < MAX_REQUEST)
        return;
    const std::string& request = connection.received;
    const bool root = request.starts_with("GET / ") || request.starts_with("HEAD / ");
    const std::string page = root ? connection.site->page : std::string();
    connection.answer = response(root ? connection.site->mode.status : 404, page);
    if (root && answered_.insert(connection.site).second)
        answeredSites_.store(answered_.size());
    if (request.starts_with("HEAD "))
        connection.answer.resize(connection.answer.size() - page.size());
    if (!watch(epoll_, fd, EPOLLOUT, EPOLL_CTL_MOD)) {
        close(fd);
        return;
    }
    writeAnswer(fd, connection);
}

void ConsoleServer::writeAnswer(int fd, Connection& connection)
{
    const auto sent = ::send(fd, connection.answer.data() + connection.sent, connection.answer.size() - connection.sent,
                             MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (sent > 0)
        connection.sent += static_cast<std::size_t>(sent);
    if (sent > 0 && connection.sent < connection.answer.size())
        return;
    ::shutdown(fd, SHUT_WR);
    close(fd);
}

void ConsoleServer::close(int fd)
{
    connections_.erase(fd);
    ::close(fd);
}
