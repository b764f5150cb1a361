#pragma once

#include "platform/HttpClient.h"

namespace korvane::platform {

// One libcurl easy handle for one GET.
class CurlHttpClient final : public HttpClient {
public:
    // Limits of every request: the system asks for no time-out of its own, so
    // this one is the only bound on a server that never finishes.
    static constexpr long TIMEOUT_SECONDS = 100;
    static constexpr long MAX_REDIRECTS = 50;
    static constexpr qsizetype MAX_BODY_BYTES = 32 * 1024 * 1024;

    HttpResponse Get(const QUrl& url, const QByteArray& userAgent) override;
};

} // namespace korvane::platform
