#pragma once

#include "platform/HttpClient.h"

#include <memory>
#include <mutex>
#include <string>

namespace korvane::platform {

class LoadedHttpClientFactory;

// HTTP clients from the libcurl module, loaded at the first create() (on
// whichever thread asks first) from one fixed path and kept until exit, so
// start-up pays nothing for an HTTP stack it may never use. A module that
// cannot be loaded makes that and every later create() fail with HttpError.
class DeferredHttpClientFactory final : public HttpClientFactory {
public:
    // `modulePath` is absolute; nothing from the environment changes it.
    explicit DeferredHttpClientFactory(std::string modulePath);
    ~DeferredHttpClientFactory() override;

    std::unique_ptr<HttpClient> create() const override;

    // As CurlHttpClientFactory::cancelAll; before the module is loaded it
    // keeps it from loading at all. Safe from any thread.
    void cancelAll();

    // The module installed with the executable: `relative` to the folder of
    // the running executable (/proc/self/exe).
    static std::string besideExecutable(const std::string& relative);

private:
    const LoadedHttpClientFactory* load() const;

    const std::string modulePath_;
    mutable std::mutex mutex_;
    mutable std::unique_ptr<LoadedHttpClientFactory> loaded_;
    mutable bool failed_ = false;
    bool cancelled_ = false;
};

} // namespace korvane::platform
