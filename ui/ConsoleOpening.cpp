#include "ui/ConsoleOpening.h"

#include "platform/Clipboard.h"
#include "platform/ExceptionText.h"
#include "platform/Launcher.h"
#include "platform/Log.h"
#include "platform/MessageDialog.h"

#include <QUrl>

#include <exception>
#include <optional>
#include <utility>

namespace korvane::ui {

QString consoleAddress(const QString& ip)
{
    return QStringLiteral("http://") + ip + QStringLiteral(":8080/");
}

namespace {

QString failureMessage(const QString& address)
{
    return QStringLiteral("Không thể mở địa chỉ: ") + address + QStringLiteral(". Địa chỉ đã được chép vào clipboard!");
}

// The joined text as a web address, or none when the IP text would turn it
// into some other address (a different host, user info, path, port) or into
// none at all. Such a text is never handed to the launcher.
std::optional<QUrl> consoleUri(const QString& ip, const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()
        || url.port() != 8080 || url.path() != QLatin1String("/") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // An IPv6 host keeps its brackets in the address but not in host().
    const QString host = ip.startsWith(u'[') ? u'[' + url.host() + u']' : url.host();
    if (host.isEmpty() || host.compare(ip, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url;
}

// False for an address that is no web address, and for a launcher that fails
// instead of answering: either way the user gets the address to paste.
platform::Async<bool> launch(platform::Launcher& launcher, const std::optional<QUrl>& uri)
{
    if (!uri)
        return platform::Async<bool>::completed(false);
    return launcher.LaunchUriAsync(*uri);
}

} // namespace

platform::Task openConsole(QString ip, ConsoleDesktop desktop)
{
    QString address = consoleAddress(ip);
    std::optional<QUrl> uri = consoleUri(ip, address);
    if (!uri)
        qCWarning(lcUi) << "console address is not a web address, not launched:" << address;
    return openAddress(std::move(address), std::move(uri), desktop);
}

platform::Task openAddress(QString address, std::optional<QUrl> uri, ConsoleDesktop desktop)
{
    bool launched = false;
    try {
        launched = co_await launch(desktop.launcher, uri);
    } catch (...) {
        qCWarning(lcUi) << "launcher failed for" << address << ":" << qUtf8Printable(platform::exceptionText());
    }
    if (launched)
        co_return;

    platform::MessageDialog dialog;
    dialog.Content = failureMessage(address);
    dialog.Commands.push_back(platform::UICommand{QStringLiteral("Đóng"), {}});
    try {
        // On the clipboard before the dialog says it is there.
        desktop.clipboard.SetText(address);
        co_await desktop.dialogs.ShowAsync(std::move(dialog));
    } catch (...) {
        qCWarning(lcUi) << "address fallback failed for" << address << ":" << qUtf8Printable(platform::exceptionText());
    }
}

} // namespace korvane::ui
