#include "ui/UpdateCheck.h"

#include "libs/INet.h"
#include "libs/IString.h"
#include "platform/Async.h"
#include "platform/Dispatcher.h"
#include "platform/Launcher.h"
#include "platform/Log.h"
#include "platform/MessageDialog.h"

#include <QUrl>

#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace korvane::ui {

namespace {

// Each link to a build ends with this, so it cuts the page into one piece per build.
const QString BUILD_SEPARATOR = QStringLiteral(".0_Test.zip\">");
const QString LINK_START = QStringLiteral("href=\"");

// The state of one check, shared by its dialog's "Có" command.
struct UpdateCheckState {
    UpdateCheckContext context;
    QString appname;
    QString versioncode;
};

bool isWhiteSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A signed 32-bit decimal: white space around, one optional sign, digits.
std::optional<qint64> parseInt32(const QString& text)
{
    qsizetype at = 0;
    qsizetype end = text.size();
    while (at < end && isWhiteSpace(text[at]))
        ++at;
    while (end > at && isWhiteSpace(text[end - 1]))
        --end;
    bool negative = false;
    if (at < end && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == end)
        return std::nullopt;
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; at < end; ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        return -value;
    if (value == limit)
        return std::nullopt;
    return value;
}

// The build number a version text ends with, or none when it has no last
// field or that field is no 32-bit number.
std::optional<qint64> lastField(const QString& versioncode)
{
    QString field;
    try {
        field = KeLibs::IString::PadEnd(versioncode, QStringLiteral("."));
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    return parseInt32(field);
}

// The download address with the page's version text kept inside the file
// name: whatever it holds is percent-encoded, so it can neither leave the
// update folder nor add a query or fragment.
std::optional<QUrl> downloadUri(const UpdateCheckState& state)
{
    const QString file = state.appname + u'_' + state.versioncode + QStringLiteral(".0_Test.zip");
    const QUrl base(state.context.updateBaseUrl, QUrl::StrictMode);
    const QString address = state.context.updateBaseUrl
                          + QString::fromLatin1(QUrl::toPercentEncoding(state.appname)) + u'/'
                          + QString::fromLatin1(QUrl::toPercentEncoding(file));
    const QUrl url(address, QUrl::StrictMode);
    if (!base.isValid() || !url.isValid() || url.scheme() != base.scheme() || url.authority() != base.authority())
        return std::nullopt;
    return url;
}

platform::Task openUpdateDownload(std::shared_ptr<const UpdateCheckState> state)
{
    const std::optional<QUrl> uri = downloadUri(*state);
    if (!uri) {
        qCWarning(lcUi) << "download address is not a web address, not launched:" << state->versioncode;
        co_return;
    }
    platform::Async<bool> launched = state->context.launcher.LaunchUriAsync(*uri);
    try {
        // Whether a handler started is of no interest here.
        co_await launched;
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "launcher failed for" << uri->toString() << ":" << error.what();
    } catch (...) {
        qCWarning(lcUi) << "launcher failed for" << uri->toString();
    }
}

// Built outside the coroutines: GCC 12 destroys some temporaries of braced
// initialisers twice inside a coroutine body.
platform::MessageDialog updateDialog(const std::shared_ptr<const UpdateCheckState>& state)
{
    platform::MessageDialog dialog;
    dialog.Content = QStringLiteral("Có cập nhật mới, vui lòng tải về phiên bản ") + state->versioncode;
    dialog.Title = QStringLiteral("Cập nhật qua sideload");
    dialog.Commands.push_back(
        platform::UICommand{QStringLiteral("Có"), [state](const platform::UICommand&) { openUpdateDownload(state); }});
    dialog.Commands.push_back(platform::UICommand{QStringLiteral("Không"), {}});
    return dialog;
}

platform::Task showUpdateDialog(std::shared_ptr<const UpdateCheckState> state)
{
    platform::Async<platform::UICommand> shown = state->context.dialogs.ShowAsync(updateDialog(state));
    try {
        co_await shown;
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "update dialog failed:" << error.what();
    } catch (...) {
        qCWarning(lcUi) << "update dialog failed";
    }
}

platform::Async<void> handToUiThread(const std::shared_ptr<const UpdateCheckState>& found)
{
    return found->context.mainView.RunAsync(platform::DispatchPriority::Normal, [found] { showUpdateDialog(found); });
}

// On the fetcher's worker thread: the scan, then the dialog on the UI thread.
platform::Task onUpdatePage(std::shared_ptr<UpdateCheckState> state, std::uint16_t build, QString s)
{
    std::optional<QString> versioncode = findNewerBuild(s, state->appname, build);
    if (!versioncode)
        co_return;
    state->versioncode = std::move(*versioncode);
    std::shared_ptr<const UpdateCheckState> found = std::move(state);
    platform::Async<void> handed = handToUiThread(found);
    try {
        co_await handed;
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "update dialog not handed to the UI thread:" << error.what();
    } catch (...) {
        qCWarning(lcUi) << "update dialog not handed to the UI thread";
    }
}

} // namespace

std::optional<QString> findNewerBuild(const QString& page, const QString& appname, std::uint16_t build)
{
    if (page.isEmpty())
        return std::nullopt;
    const QStringList pieces = KeLibs::IString::Split(page, BUILD_SEPARATOR);
    if (pieces.size() < 2)
        return std::nullopt;
    const QString marker = LINK_START + appname;
    for (const QString& piece : pieces) {
        if (!piece.contains(marker, Qt::CaseSensitive))
            continue;
        QString versioncode = KeLibs::IString::XToEnd(piece, marker);
        versioncode.remove(u'_');
        const std::optional<qint64> number = lastField(versioncode);
        if (!number) {
            qCDebug(lcUi) << "build link without a build number skipped:" << versioncode;
            continue;
        }
        if (*number > build)
            return versioncode;
    }
    return std::nullopt;
}

void checkupdate(const UpdateCheckContext& context)
{
    auto state = std::make_shared<UpdateCheckState>(UpdateCheckState{context, context.package.Name(), {}});
    const std::uint16_t build = context.package.Version().Build;
    const QString address = context.updateBaseUrl + state->appname + u'/';
    context.net.Get(address, [state = std::move(state), build](const QString& s) { onUpdatePage(state, build, s); });
}

} // namespace korvane::ui
