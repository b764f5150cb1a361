#include "tests/ui/FakeUpdateCheck.h"

#include "libs/INet.h"

#include <QUrl>

#include <utility>

namespace korvane::tests {

namespace {

class FailingHttpClient final : public platform::HttpClient {
public:
    explicit FailingHttpClient(std::vector<QString>& requested) : requested_(requested) {}

    platform::HttpResponse Get(const QUrl& url, const QByteArray&) override
    {
        requested_.push_back(url.toString());
        throw platform::HttpError("no network in this test");
    }

private:
    std::vector<QString>& requested_;
};

} // namespace

const QString FakeUpdateCheck::BASE_URL = QStringLiteral("http://127.0.0.1:9/w10/");

QString FakePackage::Name() const
{
    return QStringLiteral("korvane");
}

platform::PackageVersion FakePackage::Version() const
{
    return {1, 0, 12, 0};
}

void QueuedWorkerPool::post(std::function<void()> job)
{
    jobs_.push_back(std::move(job));
}

void QueuedWorkerPool::runAll()
{
    while (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        job();
    }
}

std::unique_ptr<platform::HttpClient> FailingHttpClients::create() const
{
    return std::make_unique<FailingHttpClient>(requested);
}

FakeUpdateCheck::FakeUpdateCheck() : net_(std::make_unique<KeLibs::INet>(pool, http))
{
}

FakeUpdateCheck::~FakeUpdateCheck() = default;

ui::UpdateCheckContext FakeUpdateCheck::context(platform::Dispatcher& mainView, platform::MessageDialogs& dialogs,
                                                platform::Launcher& launcher)
{
    return {package, *net_, mainView, dialogs, launcher, BASE_URL};
}

} // namespace korvane::tests
