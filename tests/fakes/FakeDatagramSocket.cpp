#include "tests/fakes/FakeDatagramSocket.h"

#include <exception>
#include <stdexcept>

namespace korvane::fakes {

using platform::Async;
using platform::OutputStream;

namespace {

std::exception_ptr failure(const char* what)
{
    return std::make_exception_ptr(std::runtime_error(what));
}

} // namespace

class FakeOutputStream final : public OutputStream {
public:
    explicit FakeOutputStream(FakeDatagramSocket& socket) : socket_(socket) {}

    Async<std::uint32_t> WriteAsync(std::span<const std::uint8_t> bytes) override { return socket_.write(bytes); }

private:
    FakeDatagramSocket& socket_;
};

void FakeDatagramSocket::SetMessageReceived(MessageReceivedHandler handler)
{
    handler_ = std::move(handler);
}

Async<void> FakeDatagramSocket::BindServiceNameAsync(const QString& port)
{
    bindPorts.push_back(port);
    callThreads.push_back(std::this_thread::get_id());
    if (bindReply == Reply::Fail)
        return Async<void>::failed(failure("fake bind failed"));
    if (bindReply == Reply::Succeed)
        return Async<void>::completed();
    auto [async, completer] = Async<void>::create();
    heldBinds.push_back(completer);
    return async;
}

Async<std::unique_ptr<OutputStream>> FakeDatagramSocket::GetOutputStreamAsync(const QString& host, const QString& port)
{
    using Result = Async<std::unique_ptr<OutputStream>>;
    streamTargets.emplace_back(host, port);
    callThreads.push_back(std::this_thread::get_id());
    if (streamReply == Reply::Fail)
        return Result::failed(failure("fake stream failed"));
    if (streamReply == Reply::Succeed)
        return Result::completed(makeStream());
    auto [async, completer] = Result::create();
    heldStreams.push_back(completer);
    return async;
}

Async<std::uint32_t> FakeDatagramSocket::write(std::span<const std::uint8_t> bytes)
{
    writes.emplace_back(bytes.begin(), bytes.end());
    callThreads.push_back(std::this_thread::get_id());
    if (writeReply == Reply::Fail)
        return Async<std::uint32_t>::failed(failure("fake write failed"));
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

std::unique_ptr<OutputStream> FakeDatagramSocket::makeStream()
{
    return std::make_unique<FakeOutputStream>(*this);
}

} // namespace korvane::fakes
