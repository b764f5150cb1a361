#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace korvane::platform {

// How one device's web console answered one check.
struct ConsoleAnswer {
    enum class Kind {
        Http,        // a final status line arrived, past interim 1xx ones: httpStatus after elapsedMs
        Refused,     // the connection was refused
        Timeout,     // no status line within the bound
        Unreachable, // the connection failed otherwise, or what came back was not HTTP: errorName says why
    };
    Kind kind = Kind::Timeout;
    int httpStatus = 0;
    std::int64_t elapsedMs = 0;
    QString errorName; // an errno name, e.g. "ENETUNREACH"

    friend bool operator==(const ConsoleAnswer&, const ConsoleAnswer&) = default;
};

// Checks whether a web console answers: a TCP connect to an IPv4 address and
// one `GET /`, read as far as the final status line, all within the bound. Nothing
// is followed and nothing of the body is kept.
class ConsoleProbe {
public:
    using Handler = std::function<void(const ConsoleAnswer&)>;

    static constexpr std::chrono::milliseconds Bound{2000};

    virtual ~ConsoleProbe() = default;

    // Safe from any thread; returns at once. `done` runs exactly once, on a
    // thread of the probe, unless the probe is destroyed first: then never.
    virtual void Check(const QString& address, std::uint16_t port, Handler done) = 0;
};

} // namespace korvane::platform
