#include "ui/UpdateCheck.h"

#include "libs/INet.h"
#include "platform/Async.h"
#include "platform/Dispatcher.h"
#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/MessageDialog.h"

#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace korvane::ui {

namespace {

// The state of one check, shared by its dialog's "Có" command.
struct UpdateCheckState {
    UpdateCheckContext context;
    ConsoleDesktop desktop;
    QString appname;
    QString versioncode;
};

// The download address with the page's version text kept inside the file
// name: whatever it holds is percent-encoded, so it can neither leave the
// update folder nor add a query or fragment.
QString downloadAddress(const UpdateCheckState& state)
{
    const QString file = state.appname + u'_' + state.versioncode + QStringLiteral(".0_Test.zip");
    return state.context.updateBaseUrl + QString::fromLatin1(QUrl::toPercentEncoding(state.appname)) + u'/'
         + QString::fromLatin1(QUrl::toPercentEncoding(file));
}

// The address as a web address in the update folder's own site, or none.
std::optional<QUrl> downloadUri(const UpdateCheckState& state, const QString& address)
{
    const QUrl base(state.context.updateBaseUrl, QUrl::StrictMode);
    const QUrl url(address, QUrl::StrictMode);
    if (!base.isValid() || !url.isValid() || url.scheme() != base.scheme() || url.authority() != base.authority())
        return std::nullopt;
    return url;
}

// As the console button: the browser, or the address on the clipboard.
void openUpdateDownload(const UpdateCheckState& state)
{
    QString address = downloadAddress(state);
    std::optional<QUrl> uri = downloadUri(state, address);
    if (!uri)
        qCWarning(lcUi) << "download address is not a web address, not launched:" << address;
    openAddress(std::move(address), std::move(uri), state.desktop);
}

// Built outside the coroutines: GCC 12 destroys some temporaries of braced
// initialisers twice inside a coroutine body
// (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=100611); build it in the
// coroutine again once the oldest compiler we build with has the fix.
platform::MessageDialog updateDialog(const std::shared_ptr<const UpdateCheckState>& state)
{
    platform::MessageDialog dialog;
    dialog.Content = QStringLiteral("Có cập nhật mới, vui lòng tải về phiên bản ") + state->versioncode;
    dialog.Title = QStringLiteral("Cập nhật qua sideload");
    dialog.Commands.push_back(
        platform::UICommand{QStringLiteral("Có"), [state](const platform::UICommand&) { openUpdateDownload(*state); }});
    dialog.Commands.push_back(platform::UICommand{QStringLiteral("Không"), {}});
    return dialog;
}

platform::Task showUpdateDialog(std::shared_ptr<const UpdateCheckState> state)
{
    platform::Async<platform::UICommand> shown = state->desktop.dialogs.ShowAsync(updateDialog(state));
    try {
        co_await shown;
    } catch (...) {
        qCWarning(lcUi) << "update dialog failed:" << qUtf8Printable(platform::exceptionText());
    }
}

// On the UI thread: the check is over, whatever the page said; nothing is
// shown for a closed window.
platform::Async<void> handToUiThread(const std::shared_ptr<const UpdateCheckState>& check, UpdateCheck::Owner owner,
                                     UpdateCheckResult result)
{
    return check->context.mainView.RunAsync(platform::DispatchPriority::Normal,
                                            [check, owner = std::move(owner), result = std::move(result)] {
                                                if (!owner.alive.alive())
                                                    return;
                                                owner.check->finished(result);
                                                if (result.outcome == UpdateCheckResult::Outcome::NewerOffered)
                                                    showUpdateDialog(check);
                                            });
}

// The empty text is a failed fetch (or an empty page: the fetcher cannot tell).
UpdateCheckResult scan(const QString& s, const UpdateCheckState& state, platform::PackageVersion running)
{
    if (s.isEmpty())
        return {UpdateCheckResult::Outcome::Failed, {}};
    std::optional<QString> versioncode = findNewerBuild(s, state.appname, running.Build);
    if (!versioncode)
        return {UpdateCheckResult::Outcome::UpToDate, versionText(running)};
    return {UpdateCheckResult::Outcome::NewerOffered, std::move(*versioncode)};
}

// On the fetcher's worker thread: the scan, then the outcome on the UI thread.
platform::Task onUpdatePage(std::shared_ptr<UpdateCheckState> state, platform::PackageVersion running,
                            UpdateCheck::Owner owner, QString s)
{
    UpdateCheckResult result = scan(s, *state, running);
    if (result.outcome == UpdateCheckResult::Outcome::NewerOffered)
        state->versioncode = result.version;
    std::shared_ptr<const UpdateCheckState> check = std::move(state);
    platform::Async<void> handed = handToUiThread(check, std::move(owner), std::move(result));
    try {
        co_await handed;
    } catch (...) {
        qCWarning(lcUi) << "update check outcome not handed to the UI thread:"
                        << qUtf8Printable(platform::exceptionText());
    }
}

} // namespace

QString versionText(const platform::PackageVersion& version)
{
    return QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Build).arg(version.Revision);
}

UpdateCheck::UpdateCheck(UpdateCheckContext context, ConsoleDesktop desktop)
    : context_(std::move(context)), desktop_(desktop)
{
}

UpdateCheck::~UpdateCheck() = default;

bool UpdateCheck::checkupdate()
{
    const bool alreadyRunning = std::exchange(running_, true);
    if (started_)
        started_();
    if (alreadyRunning) {
        qCDebug(lcUi) << "update check already running; no second one started";
        return false;
    }
    auto state = std::make_shared<UpdateCheckState>(UpdateCheckState{context_, desktop_, context_.package.Name(), {}});
    const platform::PackageVersion running = context_.package.Version();
    const QString address = context_.updateBaseUrl + state->appname + u'/';
    context_.net.Get(address, [state = std::move(state), running, owner = Owner{this, lifetime_.watch()}](const QString& s) {
        onUpdatePage(state, running, owner, s);
    });
    return true;
}

void UpdateCheck::finished(const UpdateCheckResult& result)
{
    running_ = false;
    if (finished_)
        finished_(result);
}

void UpdateCheck::SetStarted(std::function<void()> handler)
{
    started_ = std::move(handler);
}

void UpdateCheck::SetFinished(std::function<void(const UpdateCheckResult&)> handler)
{
    finished_ = std::move(handler);
}

} // namespace korvane::ui
