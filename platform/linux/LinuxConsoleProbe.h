#pragma once

#include "platform/ConsoleProbe.h"

#include <QByteArray>

#include <memory>
#include <thread>

namespace korvane::platform {

// Checks consoles with non-blocking sockets on one thread of its own, however
// many checks are under way; handlers run on that thread. The sockets belong
// to the network namespace of the thread that constructs the probe.
//
// What came back decides the answer: a final status line `HTTP/1.x NNN` is
// Http, read past interim 1xx answers; a refused connect is Refused; a
// connect that fails otherwise is Unreachable with its errno name; bytes that
// cannot begin a status line, a close before a final one, or 64 KiB without
// one are Unreachable "EPROTO" (the port answers, but not as a web console);
// nothing decisive within the bound is Timeout. The destructor drops checks under way without calling their
// handlers; it must not run from inside a handler.
class LinuxConsoleProbe final : public ConsoleProbe {
public:
    // `userAgent` goes out as the User-Agent header byte for byte and must
    // already be valid. Benchmarks shorten `bound`.
    explicit LinuxConsoleProbe(QByteArray userAgent, std::chrono::milliseconds bound = Bound);
    ~LinuxConsoleProbe() override;

    LinuxConsoleProbe(const LinuxConsoleProbe&) = delete;
    LinuxConsoleProbe& operator=(const LinuxConsoleProbe&) = delete;

    void Check(const QString& address, std::uint16_t port, Handler done) override;

    // At most this much of an answer, interim answers included, is read while
    // looking for its final status line.
    static constexpr std::size_t ReadLimit = 64 * 1024;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace korvane::platform
