#include "platform/curl/CurlModule.h"

#include "platform/curl/CurlHttpClientFactory.h"

namespace {

class ModuleFactory final : public korvane::platform::LoadedHttpClientFactory {
public:
    std::unique_ptr<korvane::platform::HttpClient> create() const override { return curl_.create(); }
    void cancelAll() override { curl_.cancelAll(); }

private:
    korvane::platform::CurlHttpClientFactory curl_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) korvane::platform::LoadedHttpClientFactory*
korvane_curl_module_create()
{
    return new ModuleFactory;
}
