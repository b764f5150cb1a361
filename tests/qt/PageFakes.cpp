#include "tests/qt/PageFakes.h"

#include <stdexcept>

namespace korvane::qttest {

platform::Async<bool> RecordingLauncher::LaunchUriAsync(const QUrl& uri)
{
    launched.push_back(uri);
    return platform::Async<bool>::completed(true);
}

void RecordingClipboard::SetText(const QString& text)
{
    texts.push_back(text);
}

platform::Async<platform::UICommand> RecordingDialogs::ShowAsync(platform::MessageDialog dialog)
{
    shown.push_back(dialog);
    auto chosen = dialog.Commands.empty() ? platform::UICommand{} : dialog.Commands.front();
    return platform::Async<platform::UICommand>::completed(chosen);
}

QString FixedPackage::Name() const
{
    return QStringLiteral("korvane");
}

platform::PackageVersion FixedPackage::Version() const
{
    return {1, 0, 0, 0};
}

void HeldPool::post(std::function<void()> job)
{
    jobs.push_back(std::move(job));
}

std::unique_ptr<platform::HttpClient> NoHttp::create() const
{
    throw std::logic_error("no fetch is made in these tests");
}

} // namespace korvane::qttest
