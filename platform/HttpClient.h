#pragma once

#include <QByteArray>

#include <memory>
#include <stdexcept>

class QUrl;

namespace korvane::platform {

struct HttpResponse {
    int status = 0;
    QByteArray contentType; // of the final response; empty when it sent none
    QByteArray body;
};

// Raised by HttpClient::Get for anything short of a complete response.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One client for one GET, used once and dropped. Redirects are followed
// (http and https only); a request that takes too long fails.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Blocks until the whole response has arrived. The user agent goes out
    // as the User-Agent header byte for byte; it must already be valid.
    virtual HttpResponse Get(const QUrl& url, const QByteArray& userAgent) = 0;
};

// Safe to call from any thread.
class HttpClientFactory {
public:
    virtual ~HttpClientFactory() = default;

    virtual std::unique_ptr<HttpClient> create() const = 0;
};

} // namespace korvane::platform
