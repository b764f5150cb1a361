#include "ui/NewDeviceNotices.h"

#include "libs/DisplayText.h"
#include "platform/DesktopNotifications.h"

#include <QStringList>

namespace korvane::ui {

NewDeviceNotices::NewDeviceNotices(platform::DesktopNotifications& notifications, std::function<bool()> windowActive,
                                   std::function<void(const QString&)> showDevice)
    : notifications_(notifications)
    , windowActive_(std::move(windowActive))
    , showDevice_(std::move(showDevice))
{
}

void NewDeviceNotices::searchStarted()
{
    arrivals_.clear();
    addresses_.clear();
}

void NewDeviceNotices::newDeviceAppeared(const QString& address, const QString& shownName)
{
    if (windowActive_())
        return;
    if (!addresses_.insert(address).second)
        return;
    arrivals_.push_back({address, shownName});
}

QString NewDeviceNotices::summary(std::size_t count, const QString& siteName)
{
    // Vietnamese has no plural form: one device reads as «1 thiết bị mới».
    const QString devices = QString::number(count) + QStringLiteral(" thiết bị mới");
    const QString site = KeLibs::displayText(siteName);
    if (site.isEmpty())
        return devices;
    return devices + QStringLiteral(" trên ") + site;
}

void NewDeviceNotices::searchEnded(const QString& siteName)
{
    if (arrivals_.empty())
        return;
    QStringList lines;
    for (const auto& arrival : arrivals_)
        lines << KeLibs::displayText(arrival.shownName) + QStringLiteral(" (") + arrival.address + QStringLiteral(")");
    const QString first = arrivals_.front().address;
    notifications_.Show(summary(arrivals_.size(), siteName), lines.join(QLatin1Char('\n')),
                        [showDevice = showDevice_, first] { showDevice(first); });
    searchStarted();
}

} // namespace korvane::ui
