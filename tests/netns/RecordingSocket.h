#pragma once

#include "platform/DatagramSocket.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Passes everything to a real socket and records what the service did with
// each datagram: whose it was and whether its data was read.
class RecordingSocket final : public korvane::platform::DatagramSocket {
public:
    struct Delivery {
        QString from;
        bool read = false;
    };

    // `delivered` runs on the receiving thread after each record, e.g. to wake a loop.
    RecordingSocket(std::unique_ptr<korvane::platform::DatagramSocket> inner, std::function<void()> delivered);

    void SetMessageReceived(MessageReceivedHandler handler) override;
    korvane::platform::Async<void> BindServiceNameAsync(const QString& port) override;
    korvane::platform::Async<std::unique_ptr<korvane::platform::OutputStream>>
    GetOutputStreamAsync(const QString& host, const QString& port) override;
    korvane::platform::Async<std::unique_ptr<korvane::platform::OutputStream>>
    GetOutputStreamAsync(const QString& host, const QString& port, int interfaceIndex) override;
    void Close() override;

    int binds() const;
    std::vector<Delivery> deliveries() const;
    // Waits until at least `count` datagrams from `from` were handled.
    bool waitForDeliveries(const QString& from, std::size_t count, std::chrono::milliseconds timeout) const;

private:
    std::unique_ptr<korvane::platform::DatagramSocket> inner_;
    std::function<void()> delivered_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    int binds_ = 0;
};
