#pragma once

#include "platform/HttpClient.h"

#include <atomic>
#include <memory>

namespace korvane::platform {

// One libcurl easy handle for one GET.
class CurlHttpClient final : public HttpClient {
public:
    // Limits of every request: the system asks for no time-out of its own, so
    // this one is the only bound on a server that never finishes.
    static constexpr long TIMEOUT_SECONDS = 100;
    static constexpr long MAX_REDIRECTS = 50;
    static constexpr qsizetype MAX_BODY_BYTES = 32 * 1024 * 1024;

    // The request fails once `cancelled` holds.
    explicit CurlHttpClient(std::shared_ptr<const std::atomic<bool>> cancelled);

    HttpResponse Get(const QUrl& url, const QByteArray& userAgent) override;

private:
    std::shared_ptr<const std::atomic<bool>> cancelled_;
};

} // namespace korvane::platform
