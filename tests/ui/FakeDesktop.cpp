#include "tests/ui/FakeDesktop.h"

#include <utility>

namespace korvane::tests {

platform::Async<bool> FakeLauncher::LaunchUriAsync(const QUrl& uri)
{
    launched.push_back(uri);
    return platform::Async<bool>::completed(true);
}

void FakeClipboard::SetText(const QString& text)
{
    texts.push_back(text);
}

platform::Async<platform::UICommand> FakeMessageDialogs::ShowAsync(platform::MessageDialog dialog)
{
    shown.push_back(dialog);
    platform::UICommand chosen = dialog.Commands.empty() ? platform::UICommand{} : dialog.Commands.front();
    return platform::Async<platform::UICommand>::completed(std::move(chosen));
}

} // namespace korvane::tests
