#pragma once

#include "platform/Async.h"
#include "platform/Clipboard.h"
#include "platform/Launcher.h"
#include "platform/MessageDialog.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// Desktop fakes that record what a run asks for, in one shared journal so
// that tests can check the order across them. Every pending operation is
// completed by the test.
struct DesktopJournal {
    QStringList events;
};

class FakeLauncher final : public korvane::platform::Launcher {
public:
    explicit FakeLauncher(DesktopJournal& journal) : journal_(journal) {}

    korvane::platform::Async<bool> LaunchUriAsync(const QUrl& uri) override;

    std::vector<QUrl> uris;
    std::vector<korvane::platform::Async<bool>::Completer> pending;

private:
    DesktopJournal& journal_;
};

class FakeClipboard final : public korvane::platform::Clipboard {
public:
    explicit FakeClipboard(DesktopJournal& journal) : journal_(journal) {}

    void SetText(const QString& text) override;

    QString text = QStringLiteral("earlier content");

private:
    DesktopJournal& journal_;
};

class FakeMessageDialogs final : public korvane::platform::MessageDialogs {
public:
    explicit FakeMessageDialogs(DesktopJournal& journal) : journal_(journal) {}

    korvane::platform::Async<korvane::platform::UICommand> ShowAsync(korvane::platform::MessageDialog dialog) override;

    std::vector<korvane::platform::MessageDialog> shown;
    std::vector<korvane::platform::Async<korvane::platform::UICommand>::Completer> pending;

private:
    DesktopJournal& journal_;
};
