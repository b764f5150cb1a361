#pragma once

#include "platform/HttpClient.h"

namespace korvane::platform {

// HTTP clients on libcurl. Construct it on the main thread before any worker
// runs: libcurl's global state is set up here.
class CurlHttpClientFactory final : public HttpClientFactory {
public:
    CurlHttpClientFactory();

    std::unique_ptr<HttpClient> create() const override;
};

} // namespace korvane::platform
