#pragma once

#include <QString>

#include <functional>

namespace korvane::platform {
class HttpClientFactory;
class WorkerPool;
} // namespace korvane::platform

namespace KeLibs {

// Fetches one web page in the background. Every failure reaches the caller
// as the empty text.
class INet {
public:
    // Sent as the User-Agent of every fetch; update pages are served by it.
    static QString UAGENT;

    using Callback = std::function<void(const QString&)>;

    INet(korvane::platform::WorkerPool& pool, const korvane::platform::HttpClientFactory& clients);

    // Returns at once. `callback` is called exactly once, on a pool thread,
    // with the page text or "". Without a callback nothing is fetched.
    void Get(const QString& url, Callback callback) const;

private:
    korvane::platform::WorkerPool& pool_;
    const korvane::platform::HttpClientFactory& clients_;
};

} // namespace KeLibs
