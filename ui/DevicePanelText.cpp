#include "ui/DevicePanelText.h"

#include "platform/DeviceHistory.h"
#include "services/console/ConsoleAnswerText.h"
#include "services/models/DeviceModels.h"
#include "services/models/SubnetPlace.h"
#include "ui/DeviceFinding.h"
#include "ui/DeviceListSource.h"

#include <QDateTime>

namespace korvane::ui {

namespace {

const QString Unknown = QStringLiteral("—");

bool foreign(const DeviceFinding& finding)
{
    return finding.facts && finding.facts->subnet && !finding.facts->subnet->local;
}

QString vendorText(const KeServices::Models::DeviceFacts& facts)
{
    if (!facts.mac)
        return Unknown;
    switch (facts.vendor.kind) {
    case KeLibs::Vendor::Kind::Registered: return facts.vendor.organisation;
    case KeLibs::Vendor::Kind::LocallyAdministered: return QString::fromUtf16(KeLibs::LocallyAdministeredText);
    case KeLibs::Vendor::Kind::Unknown: break;
    }
    return QStringLiteral("không có trong sổ đăng ký IEEE");
}

QString consoleText(const DeviceFinding& finding)
{
    if (finding.console)
        return KeServices::Console::consoleAnswerText(*finding.console);
    return finding.checkedInSearch != DeviceFinding::NotChecked ? QStringLiteral("Đang kiểm tra…") : Unknown;
}

QString duplicateText(const DeviceFinding& finding)
{
    if (!finding.shared)
        return {};
    const SharedAddress& shared = *finding.shared;
    QString text = sharedAddressMark(shared.links) + QStringLiteral(". ");
    if (!shared.reachedLink.isEmpty())
        return text + QStringLiteral("Trình duyệt sẽ mở thiết bị trên %1.").arg(shared.reachedLink);
    if (!shared.unreachedError.isEmpty())
        return text + QStringLiteral("Máy không có đường đi tới địa chỉ này (%1).").arg(shared.unreachedError);
    return text + QStringLiteral("Đang tìm đường đi của trình duyệt…");
}

} // namespace

platform::DevicePanel devicePanel(const KeServices::Models::DeviceModels& device, const DeviceFinding& finding)
{
    platform::DevicePanel panel;
    panel.name = DeviceListSource::displayName(device);
    panel.realName = device.RealName;
    panel.address = device.IP;
    const auto* facts = finding.facts ? &*finding.facts : nullptr;
    panel.mac = facts && facts->mac ? facts->mac->text() : Unknown;
    panel.vendor = facts ? vendorText(*facts) : Unknown;
    panel.interfaceName = finding.interfaceName.isEmpty() ? Unknown : finding.interfaceName;
    panel.console = consoleText(finding);
    if (finding.lastSeen > 0) {
        panel.console = lastSeenMark(finding.lastSeen);
        panel.consoleUnavailable = absentConsoleReason();
    }
    if (!finding.previousName.isEmpty())
        panel.previousName = QStringLiteral("Trước đây: %1").arg(finding.previousName);
    panel.duplicate = duplicateText(finding);
    if (foreign(finding)) {
        panel.subnetNote = KeServices::Models::foreignSubnetNote(finding.interfaceName, *facts->subnet);
        panel.routeAdd = KeServices::Models::routeAddCommand(device.IP, finding.interfaceName);
        panel.routeRemove = KeServices::Models::routeRemoveCommand(device.IP, finding.interfaceName);
    }
    return panel;
}

QStringList rowMarks(const DeviceFinding& finding)
{
    QStringList marks;
    if (finding.newOnSite)
        marks << QStringLiteral("mới");
    if (finding.lastSeen > 0)
        marks << lastSeenMark(finding.lastSeen);
    if (finding.console)
        marks << KeServices::Console::consoleAnswerText(*finding.console);
    if (foreign(finding))
        marks << QStringLiteral("ngoài mạng con của máy");
    if (finding.shared)
        marks << sharedAddressMark(finding.shared->links);
    return marks;
}

QString absentHeading(std::size_t count)
{
    return QStringLiteral("Không thấy lần này (%1)").arg(count);
}

QString lastSeenMark(std::int64_t lastSeenMs)
{
    // A fixed pattern, not the locale's: the same text on every desktop.
    return QStringLiteral("lần cuối: ") +
           QDateTime::fromMSecsSinceEpoch(lastSeenMs).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString absentConsoleReason()
{
    return QStringLiteral("Không mở được trang quản trị: thiết bị không trả lời trong lần tìm này.");
}

QString earlierValuesText(const platform::KnownDevice* device, std::int64_t since,
                          const std::function<bool(const QString& value)>& heldInThisRun)
{
    if (!device)
        return {};
    const auto changed = [&](const std::vector<platform::EarlierValue>& earlier) {
        return !earlier.empty() && earlier.front().changedAt >= since && !heldInThisRun(earlier.front().value);
    };
    QStringList lines;
    if (changed(device->earlierAddresses))
        lines << QStringLiteral("Địa chỉ trước: %1").arg(device->earlierAddresses.front().value);
    const bool renamed = changed(device->earlierNames);
    if (renamed)
        lines << QStringLiteral("Tên trước: %1").arg(device->earlierNames.front().value);
    // Without a shown name the listed name is the device's own: said once.
    if (changed(device->earlierDeviceNames)
        && !(renamed && device->earlierNames.front().value == device->earlierDeviceNames.front().value))
        lines << QStringLiteral("Tên thiết bị trước: %1").arg(device->earlierDeviceNames.front().value);
    return lines.join(QLatin1Char('\n'));
}

QString sharedAddressMark(const QStringList& links)
{
    if (links.size() < 2)
        return {};
    const QString last = links.back();
    return QStringLiteral("Địa chỉ trùng trên %1 và %2").arg(links.first(links.size() - 1).join(QStringLiteral(", ")), last);
}

} // namespace korvane::ui
