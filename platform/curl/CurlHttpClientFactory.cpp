#include "platform/curl/CurlHttpClientFactory.h"

#include "platform/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

namespace korvane::platform {

CurlHttpClientFactory::CurlHttpClientFactory()
{
    // Once per process and never undone: clients may be in use until exit.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl could not be initialised");
    });
}

std::unique_ptr<HttpClient> CurlHttpClientFactory::create() const
{
    return std::make_unique<CurlHttpClient>(cancelled_);
}

void CurlHttpClientFactory::cancelAll()
{
    cancelled_->store(true);
}

} // namespace korvane::platform
