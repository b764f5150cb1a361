#pragma once

#include "platform/DatagramSocket.h"
#include "platform/PortInUseError.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::fakes {

// A socket that records what it is asked to do and answers as the test says.
// Operations are recorded on the calling thread; read the records on the
// thread that drives the service. deliver() may run on any thread.
class FakeDatagramSocket final : public platform::DatagramSocket {
public:
    // At once, with a failure (std::system_error of the errno below), or
    // later through the held completer.
    enum class Reply { Succeed, Fail, Hold };

    void SetMessageReceived(MessageReceivedHandler handler) override;
    platform::Async<void> BindServiceNameAsync(const QString& port) override;
    platform::Async<std::unique_ptr<platform::OutputStream>> GetOutputStreamAsync(const QString& host,
                                                                                  const QString& port) override;
    platform::Async<std::unique_ptr<platform::OutputStream>> GetOutputStreamAsync(const QString& host,
                                                                                  const QString& port,
                                                                                  int interfaceIndex) override;
    void Close() override;

    // Raises the message-received event on the calling thread, unless closed.
    void deliver(platform::DatagramMessage& message);

    // A stream that records its writes here, for completing a held stream.
    std::unique_ptr<platform::OutputStream> makeStream(int interfaceIndex = 0);

    bool isClosed() const { return closed_; }

    Reply bindReply = Reply::Succeed;
    Reply streamReply = Reply::Succeed;
    Reply writeReply = Reply::Succeed;
    int bindError = EACCES;
    int writeError = ENETUNREACH;
    // A failed bind with EADDRINUSE carries this holder.
    std::optional<platform::PortOwner> portOwner;
    // Writes on these interfaces fail with writeError whatever writeReply says.
    std::vector<int> failingInterfaces;

    std::vector<QString> bindPorts;
    std::vector<std::pair<QString, QString>> streamTargets; // host, port
    std::vector<int> streamInterfaces;                      // 0 for a stream of no interface
    std::vector<std::vector<std::uint8_t>> writes;
    std::vector<int> writeInterfaces; // the interface of each write
    // The thread of every bind, stream and write call, in call order.
    std::vector<std::thread::id> callThreads;

    std::deque<platform::AsyncCompleter<void>> heldBinds;
    std::deque<platform::AsyncCompleter<std::unique_ptr<platform::OutputStream>>> heldStreams;
    std::deque<platform::AsyncCompleter<std::uint32_t>> heldWrites;

private:
    friend class FakeOutputStream;
    platform::Async<std::uint32_t> write(std::span<const std::uint8_t> bytes, int interfaceIndex);

    MessageReceivedHandler handler_;
    std::atomic<bool> closed_ = false;
};

} // namespace korvane::fakes
