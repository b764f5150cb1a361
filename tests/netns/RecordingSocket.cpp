#include "RecordingSocket.h"

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>

using namespace korvane::platform;

namespace {

class RecordingMessage final : public DatagramMessage {
public:
    explicit RecordingMessage(DatagramMessage& inner) : inner_(inner) {}

    QString RemoteAddress() const override { return inner_.RemoteAddress(); }
    QString InterfaceName() const override { return inner_.InterfaceName(); }
    std::optional<std::span<const std::uint8_t>> ReadBytes() override
    {
        read = true;
        return inner_.ReadBytes();
    }

    bool read = false;

private:
    DatagramMessage& inner_;
};

class RecordingStream final : public OutputStream {
public:
    RecordingStream(RecordingSocket& socket, std::unique_ptr<OutputStream> inner)
        : socket_(socket), inner_(std::move(inner))
    {
    }

    Async<std::uint32_t> WriteAsync(std::span<const std::uint8_t> bytes) override
    {
        return socket_.paused(RecordingSocket::Step::Write, inner_->WriteAsync(bytes));
    }

private:
    RecordingSocket& socket_;
    std::unique_ptr<OutputStream> inner_;
};

// A coroutine without a home dispatcher: it goes on on the thread that completes what it awaits.
struct Relay {
    struct promise_type {
        Dispatcher* home = nullptr;
        Relay get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

template <class T, class Wrap>
Relay relay(Async<T> inner, AsyncCompleter<T> outer, Wrap wrap, std::shared_ptr<Finished> finished)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await inner;
            outer.complete();
        } else {
            outer.complete(wrap(co_await inner));
        }
    } catch (...) {
        outer.fail(std::current_exception());
    }
    {
        std::lock_guard lock(finished->mutex);
        finished->done = true;
    }
    finished->changed.notify_all();
}

template <class T, class Wrap>
Async<T> relayed(Async<T> inner, Wrap wrap, bool waitForIt)
{
    auto [outer, completer] = Async<T>::create();
    auto finished = std::make_shared<Finished>();
    relay(std::move(inner), completer, std::move(wrap), finished);
    if (waitForIt) {
        std::unique_lock lock(finished->mutex);
        finished->changed.wait_for(lock, std::chrono::seconds(5), [&] { return finished->done; });
    }
    return outer;
}

} // namespace

RecordingSocket::RecordingSocket(std::unique_ptr<DatagramSocket> inner, std::function<void()> delivered, Pause pause)
    : inner_(std::move(inner)), delivered_(std::move(delivered)), pause_(std::move(pause))
{
}

template <class T>
Async<T> RecordingSocket::paused(Step step, Async<T> inner)
{
    if (!pause_)
        return inner;
    auto outer = relayed(std::move(inner), [](auto value) { return value; }, true);
    pause_(step);
    return outer;
}

void RecordingSocket::SetMessageReceived(MessageReceivedHandler handler)
{
    inner_->SetMessageReceived([this, handler = std::move(handler)](DatagramSocket&, DatagramMessage& message) {
        RecordingMessage recording(message);
        handler(*this, recording);
        {
            std::lock_guard lock(mutex_);
            deliveries_.push_back({message.RemoteAddress(), recording.read});
        }
        changed_.notify_all();
        delivered_();
    });
}

Async<void> RecordingSocket::BindServiceNameAsync(const QString& port)
{
    {
        std::lock_guard lock(mutex_);
        ++binds_;
    }
    return paused(Step::Bind, inner_->BindServiceNameAsync(port));
}

Async<std::unique_ptr<OutputStream>> RecordingSocket::GetOutputStreamAsync(const QString& host, const QString& port)
{
    return GetOutputStreamAsync(host, port, 0);
}

Async<std::unique_ptr<OutputStream>> RecordingSocket::GetOutputStreamAsync(const QString& host, const QString& port,
                                                                           int interfaceIndex)
{
    auto inner = interfaceIndex == 0 ? inner_->GetOutputStreamAsync(host, port)
                                     : inner_->GetOutputStreamAsync(host, port, interfaceIndex);
    if (!pause_)
        return inner;
    // Its writes pause too.
    auto outer = relayed(
        std::move(inner),
        [this](std::unique_ptr<OutputStream> stream) -> std::unique_ptr<OutputStream> {
            return std::make_unique<RecordingStream>(*this, std::move(stream));
        },
        true);
    pause_(Step::Stream);
    return outer;
}

void RecordingSocket::Close()
{
    inner_->Close();
}

int RecordingSocket::binds() const
{
    std::lock_guard lock(mutex_);
    return binds_;
}

std::vector<RecordingSocket::Delivery> RecordingSocket::deliveries() const
{
    std::lock_guard lock(mutex_);
    return deliveries_;
}

bool RecordingSocket::waitForDeliveries(const QString& from, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(deliveries_.begin(), deliveries_.end(),
                                                      [&](const Delivery& d) { return d.from == from; }))
            >= count;
    });
}
