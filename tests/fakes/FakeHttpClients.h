#pragma once

#include "platform/HttpClient.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace korvane::fakes {

// Every client answers with the same response, or fails when there is none.
class FakeHttpClients final : public platform::HttpClientFactory {
public:
    struct Request {
        QString url;
        QByteArray userAgent;
    };

    explicit FakeHttpClients(std::optional<platform::HttpResponse> response = std::nullopt);

    std::unique_ptr<platform::HttpClient> create() const override;

    std::vector<Request> requests() const;

private:
    class Client;

    std::optional<platform::HttpResponse> response_;
    mutable std::mutex mutex_;
    mutable std::vector<Request> requests_;
};

} // namespace korvane::fakes
