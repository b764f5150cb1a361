#pragma once

#include "platform/HttpClient.h"

// The boundary of the libcurl module (korvane-curl.so): the HTTP stack and its
// libraries are loaded with it at the first fetch, not at start-up.

namespace korvane::platform {

// What the module hands the process that loads it. Lives until exit.
class LoadedHttpClientFactory : public HttpClientFactory {
public:
    // As CurlHttpClientFactory::cancelAll.
    virtual void cancelAll() = 0;
};

} // namespace korvane::platform

// The module's one entry; a new factory, owned by the caller.
extern "C" korvane::platform::LoadedHttpClientFactory* korvane_curl_module_create();
inline constexpr const char* CurlModuleEntry = "korvane_curl_module_create";
