#pragma once

#include "platform/HttpClient.h"

#include <atomic>
#include <memory>

namespace korvane::platform {

// HTTP clients on libcurl. Construct it on the main thread before any worker
// runs: libcurl's global state is set up here.
class CurlHttpClientFactory final : public HttpClientFactory {
public:
    CurlHttpClientFactory();

    std::unique_ptr<HttpClient> create() const override;

    // Makes every request of its clients fail within about a second, and
    // those started later at once, so that a pool joined at exit never waits
    // out a server that does not answer. Safe from any thread.
    void cancelAll();

private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace korvane::platform
