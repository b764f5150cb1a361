#include "ui/NewDeviceNotices.h"

#include "libs/DisplayText.h"
#include "platform/DesktopNotifications.h"

#include <QStringList>

namespace korvane::ui {

namespace {

// A flood of arrivals must not make a notification no desktop can show.
constexpr std::size_t NAMED_MOST = 5;
constexpr qsizetype NAME_LIMIT = 64;

QString shortName(const QString& name)
{
    QString shown = KeLibs::displayText(name);
    if (shown.size() <= NAME_LIMIT)
        return shown;
    qsizetype end = NAME_LIMIT - 1; // room for the ellipsis
    if (shown[end - 1].isHighSurrogate())
        --end; // never half a character
    shown.truncate(end);
    return shown + QChar(0x2026);
}

} // namespace

NewDeviceNotices::NewDeviceNotices(platform::DesktopNotifications& notifications, std::function<bool()> windowActive,
                                   std::function<void(const QString&)> showDevice)
    : notifications_(notifications)
    , windowActive_(std::move(windowActive))
    , showDevice_(std::move(showDevice))
{
}

void NewDeviceNotices::searchStarted()
{
    named_.clear();
    addresses_.clear();
}

void NewDeviceNotices::newDeviceAppeared(const QString& address, const QString& shownName)
{
    if (windowActive_())
        return;
    if (!addresses_.insert(address).second)
        return;
    if (named_.size() < NAMED_MOST)
        named_.push_back({address, shownName});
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
    if (named_.empty())
        return;
    QStringList lines;
    for (const auto& arrival : named_)
        lines << shortName(arrival.shownName) + QStringLiteral(" (") + arrival.address + QStringLiteral(")");
    if (addresses_.size() > named_.size())
        lines << QStringLiteral("và %1 thiết bị khác").arg(addresses_.size() - named_.size());
    const QString first = named_.front().address;
    notifications_.Show(summary(addresses_.size(), siteName), lines.join(QLatin1Char('\n')),
                        [showDevice = showDevice_, first] { showDevice(first); });
    searchStarted();
}

} // namespace korvane::ui
