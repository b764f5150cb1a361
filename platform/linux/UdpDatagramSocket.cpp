#include "platform/linux/UdpDatagramSocket.h"

#include "platform/Log.h"
#include "platform/PortInUseError.h"
#include "platform/ThreadName.h"
#include "platform/linux/ProcUdpPortOwners.h"
#include "support/datagram/DestinationReceive.h"
#include "support/datagram/PacketInfoSend.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace korvane::platform {

namespace {

// The largest UDP payload over IPv4 is 65,507 bytes; one byte more shows a cut.
constexpr std::size_t RECEIVE_BUFFER_SIZE = 65536;

// Room in the kernel for a burst of replies to one broadcast (a thousand
// devices take about 1 MiB); the system caps it at net.core.rmem_max.
constexpr int SOCKET_RECEIVE_BUFFER = 4 << 20;

std::system_error systemError(int error, const char* what)
{
    return std::system_error(error, std::generic_category(), what);
}

std::optional<in_port_t> parsePort(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + unsigned(c.unicode() - u'0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<in_port_t>(value);
}

QString addressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Interface names by index, for one receiving thread (the socket's
// namespace). Each lookup costs the C library a socket and an ioctl, so a
// name is asked for at most once a second, not once per datagram of a burst;
// a rename (only possible while the link is down) shows within that second.
class InterfaceNames {
public:
    QString nameOf(int index)
    {
        const auto now = std::chrono::steady_clock::now();
        Entry& entry = entries_[index];
        if (entry.asked && now - entry.when < std::chrono::seconds(1))
            return entry.name;
        char name[IF_NAMESIZE] = {};
        entry.name = index > 0 && ::if_indextoname(static_cast<unsigned>(index), name) ? QString::fromLocal8Bit(name)
                                                                                       : QString();
        entry.when = now;
        entry.asked = true;
        return entry.name;
    }

private:
    struct Entry {
        QString name;
        std::chrono::steady_clock::time_point when;
        bool asked = false;
    };
    std::map<int, Entry> entries_; // as many as the host has interfaces
};

class ReceivedDatagram final : public DatagramMessage {
public:
    ReceivedDatagram(QString remote, std::optional<std::span<const std::uint8_t>> data, int interfaceIndex,
                     InterfaceNames& names)
        : remote_(std::move(remote)), data_(data), interfaceIndex_(interfaceIndex), names_(names)
    {
    }

    QString RemoteAddress() const override { return remote_; }
    std::optional<std::span<const std::uint8_t>> ReadBytes() override { return data_; }

    // Looked up only when asked, on the receiving thread.
    QString InterfaceName() const override { return names_.nameOf(interfaceIndex_); }

private:
    QString remote_;
    std::optional<std::span<const std::uint8_t>> data_;
    int interfaceIndex_;
    InterfaceNames& names_;
};

} // namespace

struct UdpDatagramSocket::State {
    // Runs on the operations thread; `closed` tells it to fail instead.
    using Operation = std::function<void(bool closed)>;

    ~State()
    {
        if (fd >= 0)
            ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Releases the port once closed and neither thread can touch the socket any more.
    void releaseIfDone()
    {
        std::lock_guard lock(mutex);
        if (!closed || threadsRunning > 0 || fd < 0)
            return;
        ::close(fd);
        fd = -1;
    }

    void threadEnded()
    {
        {
            std::lock_guard lock(mutex);
            --threadsRunning;
        }
        releaseIfDone();
    }

    // False when the socket is closed: the caller fails the operation itself.
    bool post(Operation operation)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return false;
            operations.push_back(std::move(operation));
        }
        wake.notify_all();
        return true;
    }

    int fd = -1;
    int wakeFd = -1;

    std::mutex mutex;
    std::condition_variable wake;
    bool closed = false;
    int threadsRunning = 0;
    std::deque<Operation> operations;
    std::shared_ptr<const MessageReceivedHandler> handler;
};

namespace {

// The socket whose thread this is, so that Close knows not to join itself.
thread_local const UdpDatagramSocket::State* ownThreadOf = nullptr;

class UdpOutputStream final : public OutputStream {
public:
    UdpOutputStream(std::weak_ptr<UdpDatagramSocket::State> state, sockaddr_in destination, int interfaceIndex)
        : state_(std::move(state)), destination_(destination), interfaceIndex_(interfaceIndex)
    {
    }

    Async<std::uint32_t> WriteAsync(std::span<const std::uint8_t> bytes) override
    {
        auto [async, completer] = Async<std::uint32_t>::create();
        auto state = state_.lock();
        if (!state)
            return Async<std::uint32_t>::failed(std::make_exception_ptr(systemError(EBADF, "socket is gone")));
        std::vector<std::uint8_t> datagram(bytes.begin(), bytes.end());
        const int fd = state->fd;
        const sockaddr_in destination = destination_;
        const int interfaceIndex = interfaceIndex_;
        const bool posted = state->post([fd, destination, interfaceIndex, datagram = std::move(datagram),
                                         completer](bool closed) {
            if (closed)
                return completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
            const ssize_t sent = support::sendWithPacketInfo(fd, datagram, destination, interfaceIndex);
            if (sent < 0)
                return completer.fail(std::make_exception_ptr(systemError(errno, "send")));
            completer.complete(static_cast<std::uint32_t>(sent));
        });
        if (!posted)
            completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
        return async;
    }

private:
    std::weak_ptr<UdpDatagramSocket::State> state_;
    sockaddr_in destination_;
    int interfaceIndex_;
};

void runOperations(const std::shared_ptr<UdpDatagramSocket::State>& state)
{
    ownThreadOf = state.get();
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->closed || !state->operations.empty(); });
        if (state->operations.empty())
            return;
        auto operation = std::move(state->operations.front());
        state->operations.pop_front();
        const bool closed = state->closed;
        lock.unlock();
        operation(closed);
        operation = nullptr;
        lock.lock();
    }
}

void clearPendingError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0)
        qCDebug(lcPlatform, "datagram socket error: %s", std::strerror(error));
}

// Delivers what is queued now; false once the socket is closed.
bool deliverPending(UdpDatagramSocket::State& state, DatagramSocket& sender, std::vector<std::uint8_t>& buffer)
{
    for (;;) {
        const auto received = support::receiveWithDestination(state.fd, buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (!received) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCDebug(lcPlatform, "datagram receive failed: %s", std::strerror(errno));
            return true;
        }

        std::shared_ptr<const DatagramSocket::MessageReceivedHandler> handler;
        {
            std::lock_guard lock(state.mutex);
            if (state.closed)
                return false;
            handler = state.handler;
        }
        if (!handler || !*handler)
            continue;

        const bool whole = !received->truncated && received->length <= buffer.size();
        if (!whole)
            qCDebug(lcPlatform, "datagram of %zu bytes does not fit the buffer", received->length);
        std::optional<std::span<const std::uint8_t>> data;
        if (whole)
            data = std::span<const std::uint8_t>(buffer.data(), received->length);
        // One receiving thread per socket, so one cache per socket.
        thread_local InterfaceNames names;
        ReceivedDatagram datagram(addressText(received->from), data, received->interfaceIndex, names);
        // A handler that throws loses its datagram, not the socket.
        try {
            (*handler)(sender, datagram);
        } catch (const std::exception& error) {
            qCWarning(lcPlatform, "datagram handler failed: %s", error.what());
        }
    }
}

void runReceiver(const std::shared_ptr<UdpDatagramSocket::State>& state, DatagramSocket* sender)
{
    ownThreadOf = state.get();
    std::vector<std::uint8_t> buffer(RECEIVE_BUFFER_SIZE);
    pollfd watched[2] = {{state->fd, POLLIN, 0}, {state->wakeFd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcPlatform, "datagram socket stops receiving: poll: %s", std::strerror(errno));
            return;
        }
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents & POLLERR)
            clearPendingError(state->fd);
        if ((watched[0].revents & POLLIN) && !deliverPending(*state, *sender, buffer))
            return;
    }
}

} // namespace

UdpDatagramSocket::UdpDatagramSocket() : UdpDatagramSocket(std::make_shared<ProcUdpPortOwners>()) {}

UdpDatagramSocket::UdpDatagramSocket(std::shared_ptr<UdpPortOwners> owners)
    : state_(std::make_shared<State>()), owners_(std::move(owners))
{
    state_->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (state_->fd < 0)
        throw systemError(errno, "datagram socket");
    const int on = 1;
    if (::setsockopt(state_->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
        throw systemError(errno, "allow broadcast");
    if (::setsockopt(state_->fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) < 0)
        throw systemError(errno, "ask for the arrival interface");
    if (::setsockopt(state_->fd, SOL_SOCKET, SO_RCVBUF, &SOCKET_RECEIVE_BUFFER, sizeof SOCKET_RECEIVE_BUFFER) < 0)
        qCDebug(lcPlatform, "datagram socket keeps its receive buffer: %s", std::strerror(errno));
    state_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeFd < 0)
        throw systemError(errno, "eventfd");
    state_->threadsRunning = 2;
    receiver_ = std::thread([state = state_, this] {
        nameThisThread("receive");
        runReceiver(state, this);
        state->threadEnded();
    });
    operations_ = std::thread([state = state_] {
        nameThisThread("send");
        runOperations(state);
        state->threadEnded();
    });
}

UdpDatagramSocket::~UdpDatagramSocket()
{
    Close();
    // Only left when destroyed from its own thread; that thread holds the state.
    if (receiver_.joinable())
        receiver_.detach();
    if (operations_.joinable())
        operations_.detach();
}

void UdpDatagramSocket::SetMessageReceived(MessageReceivedHandler handler)
{
    auto shared = std::make_shared<const MessageReceivedHandler>(std::move(handler));
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(shared);
}

Async<void> UdpDatagramSocket::BindServiceNameAsync(const QString& port)
{
    auto [async, completer] = Async<void>::create();
    const auto number = parsePort(port);
    const int fd = state_->fd;
    const QString text = port;
    const std::shared_ptr<UdpPortOwners> owners = owners_;
    const bool posted = state_->post([fd, number, text, owners, completer](bool closed) {
        if (closed)
            return completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
        if (!number)
            return completer.fail(std::make_exception_ptr(
                std::invalid_argument("not a port number: \"" + text.toStdString() + "\"")));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(*number);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
            const int error = errno;
            if (error != EADDRINUSE)
                return completer.fail(std::make_exception_ptr(systemError(error, "bind")));
            // Here, off the owner's thread: the lookup reads every process's descriptors.
            std::optional<PortOwner> owner = owners ? owners->FindUdpPortOwner(*number) : std::nullopt;
            return completer.fail(std::make_exception_ptr(PortInUseError(std::move(owner))));
        }
        completer.complete();
    });
    if (!posted)
        completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
    return async;
}

Async<std::unique_ptr<OutputStream>> UdpDatagramSocket::GetOutputStreamAsync(const QString& host, const QString& port)
{
    return GetOutputStreamAsync(host, port, 0);
}

Async<std::unique_ptr<OutputStream>> UdpDatagramSocket::GetOutputStreamAsync(const QString& host, const QString& port,
                                                                             int interfaceIndex)
{
    auto [async, completer] = Async<std::unique_ptr<OutputStream>>::create();
    const auto number = parsePort(port);
    const QByteArray name = host.toUtf8();
    std::weak_ptr<State> weak = state_;
    const bool posted = state_->post([weak, name, number, interfaceIndex, completer](bool closed) {
        if (closed)
            return completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
        if (!number)
            return completer.fail(std::make_exception_ptr(std::invalid_argument("not a port number")));
        if (name.isEmpty())
            return completer.fail(std::make_exception_ptr(std::invalid_argument("no host name")));
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        if (status != 0) {
            const std::string reason = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
            return completer.fail(std::make_exception_ptr(
                std::runtime_error("cannot resolve \"" + name.toStdString() + "\": " + reason)));
        }
        sockaddr_in destination = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        ::freeaddrinfo(found);
        destination.sin_port = htons(*number);
        completer.complete(std::unique_ptr<OutputStream>(std::make_unique<UdpOutputStream>(weak, destination, interfaceIndex)));
    });
    if (!posted)
        completer.fail(std::make_exception_ptr(systemError(EBADF, "socket closed")));
    return async;
}

void UdpDatagramSocket::Close()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
    }
    state_->wake.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state_->wakeFd, &one, sizeof one);

    if (ownThreadOf == state_.get())
        return;
    std::lock_guard lock(joinMutex_);
    if (receiver_.joinable())
        receiver_.join();
    if (operations_.joinable())
        operations_.join();
    state_->releaseIfDone();
}

} // namespace korvane::platform
