#include "ui/HistoryControls.h"

#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/MenuEntry.h"
#include "platform/MessageDialog.h"
#include "platform/Settings.h"

#include <utility>

namespace korvane::ui {

namespace {

const QString Erase = QStringLiteral("Xoá");
const QString Cancel = QStringLiteral("Huỷ");

// Cancel first, so that Enter, which chooses the first command, erases nothing.
// Built outside the coroutine (GCC 12 and braced temporaries, see UpdateCheck.cpp).
platform::MessageDialog question(const QString& title, const QString& content)
{
    platform::MessageDialog dialog;
    dialog.Title = title;
    dialog.Content = content;
    dialog.Commands.push_back(platform::UICommand{Cancel, {}});
    dialog.Commands.push_back(platform::UICommand{Erase, {}});
    return dialog;
}

platform::Task ask(platform::MessageDialogs& dialogs, platform::MessageDialog dialog,
                   platform::Lifetime::Watch owner, HistoryControls& self,
                   std::function<void(HistoryControls&, bool)> answered)
{
    platform::Async<platform::UICommand> shown = dialogs.ShowAsync(std::move(dialog));
    bool confirmed = false;
    try {
        const platform::UICommand chosen = co_await shown;
        confirmed = chosen.Label == Erase;
    } catch (...) {
        qCWarning(lcUi) << "history question failed:" << qUtf8Printable(platform::exceptionText());
    }
    if (owner.alive())
        answered(self, confirmed);
}

} // namespace

HistoryControls::HistoryControls(Entries entries, platform::Settings& settings, platform::MessageDialogs& dialogs,
                                 Events events)
    : entries_(entries), settings_(settings), dialogs_(dialogs), events_(std::move(events))
{
    entries_.keepNone.SetChecked(!settings_.HistoryEnabled());
    entries_.keepNone.SetInvoked([this] { keepNoneChosen(); });
    entries_.forgetSite.SetInvoked([this] { forgetChosen(); });
    refresh();
}

HistoryControls::~HistoryControls()
{
    entries_.keepNone.SetInvoked({});
    entries_.forgetSite.SetInvoked({});
}

void HistoryControls::setHistory(platform::DeviceHistory* history)
{
    history_ = history;
    refresh();
}

void HistoryControls::refresh()
{
    const bool siteKnown = events_.currentSite && events_.currentSite().has_value();
    entries_.forgetSite.SetEnabled(history_ && settings_.HistoryEnabled() && siteKnown);
}

QString HistoryControls::keepNoneQuestion()
{
    return QStringLiteral("korvane sẽ xoá toàn bộ lịch sử thiết bị đã lưu, của mọi mạng, cùng các ghi chú, và không "
                          "lưu gì thêm. Nếu bật lại, lịch sử được lưu từ lần mở korvane sau.");
}

QString HistoryControls::forgetQuestion(const QString& site)
{
    return QStringLiteral("korvane sẽ quên các thiết bị, ghi chú và tên đã lưu của mạng %1. Lịch sử của các mạng "
                          "khác vẫn được giữ.")
        .arg(site);
}

void HistoryControls::keepNoneChosen()
{
    if (!entries_.keepNone.IsChecked()) {
        settings_.SetHistoryEnabled(true);
        if (events_.told)
            events_.told(QStringLiteral("Lịch sử thiết bị sẽ được lưu từ lần mở korvane sau."));
        refresh();
        return;
    }
    // Nothing of this run to erase: history was off when it started.
    if (!history_) {
        erase();
        return;
    }
    ask(dialogs_, question(QStringLiteral("Không lưu lịch sử thiết bị?"), keepNoneQuestion()), lifetime_.watch(), *this,
        [](HistoryControls& self, bool confirmed) {
            if (confirmed) {
                self.erase();
                return;
            }
            self.entries_.keepNone.SetChecked(!self.settings_.HistoryEnabled());
        });
}

void HistoryControls::erase()
{
    // Stored first: should the erase fail, the next start still opens none.
    settings_.SetHistoryEnabled(false);
    entries_.keepNone.SetChecked(true);
    if (history_) {
        history_->erase();
        history_ = nullptr;
        if (events_.historyErased)
            events_.historyErased();
    }
    if (events_.told)
        events_.told(QStringLiteral("Đã xoá lịch sử thiết bị. korvane không lưu lịch sử nữa."));
    refresh();
}

void HistoryControls::forgetChosen()
{
    const std::optional<platform::SiteKey> site = events_.currentSite ? events_.currentSite() : std::nullopt;
    if (!history_ || !site) {
        refresh();
        return;
    }
    const QString name = events_.siteName ? events_.siteName(*site) : site->subnet;
    ask(dialogs_, question(QStringLiteral("Xoá lịch sử của mạng này?"), forgetQuestion(name)), lifetime_.watch(), *this,
        [site = *site, name](HistoryControls& self, bool confirmed) {
            if (!confirmed || !self.history_)
                return;
            self.history_->forgetSite(site);
            if (self.events_.siteForgotten)
                self.events_.siteForgotten();
            if (self.events_.told)
                self.events_.told(QStringLiteral("Đã xoá lịch sử của mạng %1.").arg(name));
        });
}

} // namespace korvane::ui
