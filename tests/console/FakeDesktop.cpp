#include "FakeDesktop.h"

using namespace korvane::platform;

Async<bool> FakeLauncher::LaunchUriAsync(const QUrl& uri)
{
    journal_.events << QStringLiteral("launch ") + uri.toString(QUrl::FullyEncoded);
    uris.push_back(uri);
    auto [async, completer] = Async<bool>::create();
    pending.push_back(completer);
    return async;
}

void FakeClipboard::SetText(const QString& value)
{
    journal_.events << QStringLiteral("clipboard ") + value;
    text = value;
}

Async<UICommand> FakeMessageDialogs::ShowAsync(MessageDialog dialog)
{
    journal_.events << QStringLiteral("dialog ") + dialog.Content;
    shown.push_back(std::move(dialog));
    auto [async, completer] = Async<UICommand>::create();
    pending.push_back(completer);
    return async;
}
