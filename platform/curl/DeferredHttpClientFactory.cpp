#include "platform/curl/DeferredHttpClientFactory.h"

#include "platform/Log.h"
#include "platform/curl/CurlModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace korvane::platform {

namespace {

class FailingClient final : public HttpClient {
public:
    explicit FailingClient(const char* why) : why_(why) {}
    HttpResponse Get(const QUrl&, const QByteArray&) override { throw HttpError(why_); }

private:
    const char* why_;
};

} // namespace

DeferredHttpClientFactory::DeferredHttpClientFactory(std::string modulePath) : modulePath_(std::move(modulePath)) {}

// The module stays loaded: its code may run until the process ends.
DeferredHttpClientFactory::~DeferredHttpClientFactory() = default;

std::unique_ptr<HttpClient> DeferredHttpClientFactory::create() const
{
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return std::make_unique<FailingClient>("fetches were cancelled");
    const LoadedHttpClientFactory* factory = load();
    if (!factory)
        return std::make_unique<FailingClient>("the HTTP module could not be loaded");
    return factory->create();
}

void DeferredHttpClientFactory::cancelAll()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (loaded_)
        loaded_->cancelAll();
}

const LoadedHttpClientFactory* DeferredHttpClientFactory::load() const
{
    if (loaded_ || failed_)
        return loaded_.get();
    failed_ = true;
    if (modulePath_.empty() || modulePath_.front() != '/') {
        qCWarning(lcNet, "HTTP module path is not absolute: %s", modulePath_.c_str());
        return nullptr;
    }
    // RTLD_LOCAL: the module's libraries serve it alone.
    void* module = ::dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        qCWarning(lcNet, "cannot load the HTTP module: %s", ::dlerror());
        return nullptr;
    }
    auto* entry = reinterpret_cast<decltype(&korvane_curl_module_create)>(::dlsym(module, CurlModuleEntry));
    if (!entry) {
        qCWarning(lcNet, "the HTTP module %s has no entry", modulePath_.c_str());
        return nullptr;
    }
    try {
        loaded_.reset(entry());
    } catch (const std::exception& error) {
        qCWarning(lcNet, "the HTTP module did not start: %s", error.what());
        return nullptr;
    }
    failed_ = false;
    return loaded_.get();
}

std::string DeferredHttpClientFactory::besideExecutable(const std::string& relative)
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string executable(path, static_cast<std::size_t>(length));
    return executable.substr(0, executable.rfind('/') + 1) + relative;
}

} // namespace korvane::platform
