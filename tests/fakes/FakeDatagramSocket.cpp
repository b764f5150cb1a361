#include "tests/fakes/FakeDatagramSocket.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace korvane::fakes {

using platform::Async;
using platform::OutputStream;

namespace {

std::exception_ptr failure(int error, const char* what)
{
    return std::make_exception_ptr(std::system_error(error, std::generic_category(), what));
}

} // namespace

class FakeOutputStream final : public OutputStream {
public:
    FakeOutputStream(FakeDatagramSocket& socket, int interfaceIndex) : socket_(socket), interfaceIndex_(interfaceIndex) {}

    Async<std::uint32_t> WriteAsync(std::span<const std::uint8_t> bytes) override
    {
        return socket_.write(bytes, interfaceIndex_);
    }

private:
    FakeDatagramSocket& socket_;
    int interfaceIndex_;
};

void FakeDatagramSocket::SetMessageReceived(MessageReceivedHandler handler)
{
    handler_ = std::move(handler);
}

Async<void> FakeDatagramSocket::BindServiceNameAsync(const QString& port)
{
    bindPorts.push_back(port);
    callThreads.push_back(std::this_thread::get_id());
    if (bindReply == Reply::Fail && bindError == EADDRINUSE)
        return Async<void>::failed(std::make_exception_ptr(platform::PortInUseError(portOwner)));
    if (bindReply == Reply::Fail)
        return Async<void>::failed(failure(bindError, "fake bind failed"));
    if (bindReply == Reply::Succeed)
        return Async<void>::completed();
    auto [async, completer] = Async<void>::create();
    heldBinds.push_back(completer);
    return async;
}

Async<std::unique_ptr<OutputStream>> FakeDatagramSocket::GetOutputStreamAsync(const QString& host, const QString& port)
{
    return GetOutputStreamAsync(host, port, 0);
}

Async<std::unique_ptr<OutputStream>> FakeDatagramSocket::GetOutputStreamAsync(const QString& host, const QString& port,
                                                                              int interfaceIndex)
{
    using Result = Async<std::unique_ptr<OutputStream>>;
    streamTargets.emplace_back(host, port);
    streamInterfaces.push_back(interfaceIndex);
    callThreads.push_back(std::this_thread::get_id());
    if (streamReply == Reply::Fail)
        return Result::failed(failure(EINVAL, "fake stream failed"));
    if (streamReply == Reply::Succeed)
        return Result::completed(makeStream(interfaceIndex));
    auto [async, completer] = Result::create();
    heldStreams.push_back(completer);
    return async;
}

Async<std::uint32_t> FakeDatagramSocket::write(std::span<const std::uint8_t> bytes, int interfaceIndex)
{
    writes.emplace_back(bytes.begin(), bytes.end());
    writeInterfaces.push_back(interfaceIndex);
    callThreads.push_back(std::this_thread::get_id());
    const bool failing = std::find(failingInterfaces.begin(), failingInterfaces.end(), interfaceIndex)
        != failingInterfaces.end();
    if (writeReply == Reply::Fail || failing)
        return Async<std::uint32_t>::failed(failure(writeError, "fake write failed"));
    if (writeReply == Reply::Succeed)
        return Async<std::uint32_t>::completed(static_cast<std::uint32_t>(bytes.size()));
    auto [async, completer] = Async<std::uint32_t>::create();
    heldWrites.push_back(completer);
    return async;
}

void FakeDatagramSocket::Close()
{
    closed_ = true;
}

void FakeDatagramSocket::deliver(platform::DatagramMessage& message)
{
    if (closed_ || !handler_)
        return;
    handler_(*this, message);
}

std::unique_ptr<OutputStream> FakeDatagramSocket::makeStream(int interfaceIndex)
{
    return std::make_unique<FakeOutputStream>(*this, interfaceIndex);
}

} // namespace korvane::fakes
