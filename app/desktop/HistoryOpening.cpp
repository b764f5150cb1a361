#include "app/desktop/HistoryOpening.h"

#include "platform/DeviceHistory.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "ui/MainPage.h"

namespace korvane {

HistoryOpening::HistoryOpening(MainPage& page, QWidget& window, platform::Settings& settings, Open open,
                               std::function<void(platform::DeviceHistory&)> opened)
    : page_(page), settings_(settings), open_(std::move(open)), opened_(std::move(opened)),
      firstPaint_(window, [this] { this->open(); })
{
}

HistoryOpening::~HistoryOpening()
{
    if (history_)
        page_.DetachHistory();
}

void HistoryOpening::open()
{
    if (history_ || !open_)
        return;
    if (!settings_.HistoryEnabled()) {
        qCInfo(lcHistory) << "history is off in the settings: not opened";
        return;
    }
    history_ = open_();
    if (!history_)
        return;
    page_.AttachHistory(*history_);
    if (opened_)
        opened_(*history_);
}

} // namespace korvane
