#include "RecordingSocket.h"

#include <algorithm>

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

} // namespace

RecordingSocket::RecordingSocket(std::unique_ptr<DatagramSocket> inner, std::function<void()> delivered)
    : inner_(std::move(inner)), delivered_(std::move(delivered))
{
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
    return inner_->BindServiceNameAsync(port);
}

Async<std::unique_ptr<OutputStream>> RecordingSocket::GetOutputStreamAsync(const QString& host, const QString& port)
{
    return inner_->GetOutputStreamAsync(host, port);
}

Async<std::unique_ptr<OutputStream>> RecordingSocket::GetOutputStreamAsync(const QString& host, const QString& port,
                                                                           int interfaceIndex)
{
    return inner_->GetOutputStreamAsync(host, port, interfaceIndex);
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
