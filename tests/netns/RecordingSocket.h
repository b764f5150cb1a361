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

    enum class Step { Bind, Stream, Write };
    // Runs on the caller's thread after an operation was handed to the inner
    // socket and has finished there, before the caller sees its result: the
    // caller goes on as if the socket's thread had beaten it to its await.
    using Pause = std::function<void(Step)>;

    // `delivered` runs on the receiving thread after each record, e.g. to wake a loop.
    RecordingSocket(std::unique_ptr<korvane::platform::DatagramSocket> inner, std::function<void()> delivered,
                    Pause pause = {});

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

    // The inner result, after the pause when there is one.
    template <class T>
    korvane::platform::Async<T> paused(Step step, korvane::platform::Async<T> inner);

private:
    std::unique_ptr<korvane::platform::DatagramSocket> inner_;
    std::function<void()> delivered_;
    Pause pause_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    int binds_ = 0;
};
