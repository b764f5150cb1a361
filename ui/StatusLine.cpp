#include "ui/StatusLine.h"

#include "libs/DisplayText.h"
#include "platform/Page.h"
#include "platform/Timer.h"
#include "services/common/ZelvoxaServices.h"
#include "services/models/DeviceRecordRules.h"

#include <utility>

namespace korvane::ui {

using KeServices::Common::PingReport;

namespace {

QString searchingText()
{
    return QStringLiteral("Đang tìm thiết bị…");
}


// The typed text on one line, quoted; one pass, so a "%2" in it stays as typed.
QString filterText(const QString& text, std::size_t shown, std::size_t listed)
{
    const QString typed = KeLibs::displayText(text);
    if (shown == 0)
        return QStringLiteral("Không có thiết bị nào khớp với “%1”").arg(typed);
    return QStringLiteral("Có %1/%2 thiết bị khớp với “%3”")
        .arg(QString::number(shown), QString::number(listed), typed);
}

QString copiedText(CopiedText kind, const QString& text)
{
    const QString shown = KeLibs::displayText(text);
    switch (kind) {
    case CopiedText::Address:
        return QStringLiteral("Đã chép địa chỉ ") + shown;
    case CopiedText::Link:
        return QStringLiteral("Đã chép đường dẫn ") + shown;
    case CopiedText::Command:
        return QStringLiteral("Đã chép lệnh ") + shown;
    }
    return shown;
}

QString firewallHint()
{
    return QStringLiteral("Nếu máy có tường lửa, hãy cho phép gói UDP đến cổng %1.")
        .arg(KeServices::Common::ZelvoxaServices::ZELVOXA_PORT);
}

QString noneFoundText()
{
    return QStringLiteral("Không tìm thấy thiết bị nào. ") + firewallHint();
}

QString noInterfaceText()
{
    return QStringLiteral("Máy chưa kết nối mạng IPv4 nào.");
}

QString listFullText()
{
    return QStringLiteral("Danh sách đã đủ %1 thiết bị; thiết bị mới không được thêm nữa.")
        .arg(KeServices::Models::DeviceListLimit);
}

QString portInUseText(const PingReport& report)
{
    QString text = QStringLiteral("Cổng UDP %1 đang được chương trình khác sử dụng")
                       .arg(KeServices::Common::ZelvoxaServices::ZELVOXA_PORT);
    if (report.holder)
        // A command name is whatever its process chose. One pass: a "%2" in it stays as it is.
        text += QStringLiteral(" (%1, PID %2)")
                    .arg(KeLibs::displayText(report.holder->name), QString::number(report.holder->pid));
    return text + u'.';
}

QString failedText(const PingReport& report)
{
    return QStringLiteral("Không gửi được yêu cầu tìm thiết bị: ") + report.errorName + u'.';
}

QString copyFailedText(CopiedText kind)
{
    switch (kind) {
    case CopiedText::Address: return QStringLiteral("Không chép được địa chỉ vào clipboard.");
    case CopiedText::Link: return QStringLiteral("Không chép được đường dẫn vào clipboard.");
    case CopiedText::Command: return QStringLiteral("Không chép được lệnh vào clipboard.");
    }
    return {};
}

} // namespace

StatusLine::StatusLine(platform::TimerFactory& timers)
    : frameTimer_(timers.CreateTimer()), settleTimer_(timers.CreateTimer())
{
}

StatusLine::~StatusLine() = default;

void StatusLine::SetLabel(platform::TextBlock* label)
{
    label_ = label;
    if (label_)
        label_->SetText(shown_);
}

void StatusLine::pingStarted()
{
    pingUnderway_ = true;
    front_ = Front::Discovery;
    render();
}

void StatusLine::pingFinished(const PingReport& report)
{
    pingUnderway_ = false;
    lastPing_ = report;
    front_ = Front::Discovery;
    render();
}

QString StatusLine::countText(std::size_t count, std::size_t unanswered, std::size_t fresh, std::size_t absent)
{
    QString text = QStringLiteral("Tìm thấy %1 thiết bị").arg(count);
    if (unanswered > 0)
        text += QStringLiteral(" (%1 không phản hồi)").arg(unanswered);
    if (fresh > 0)
        text += QStringLiteral(" · %1 mới").arg(fresh);
    if (absent > 0)
        text += QStringLiteral(" · %1 vắng").arg(absent);
    return text;
}

void StatusLine::deviceCountChanged(std::size_t count, std::size_t unanswered, std::size_t fresh, std::size_t absent)
{
    count_ = count;
    unanswered_ = unanswered;
    fresh_ = fresh;
    absent_ = absent;
    if (!frameTimer_->IsActive())
        frameTimer_->Start(COUNT_INTERVAL, [this] { render(); });
}

void StatusLine::listFull()
{
    full_ = true;
    front_ = Front::Discovery;
    render();
    // A search that runs tells it as it ends.
    if (!searchRunning_)
        announceDiscovery();
}

void StatusLine::filterChanged(const QString& text, std::size_t shown, std::size_t listed)
{
    filterShown_ = shown;
    filterListed_ = listed;
    if (text == filter_) {
        if (!frameTimer_->IsActive())
            frameTimer_->Start(COUNT_INTERVAL, [this] { render(); });
        return;
    }
    filter_ = text;
    front_ = Front::Discovery;
    render();
    settleTimer_->Start(SETTLE_TIME, [this] {
        if (filter_.isEmpty())
            announceDiscovery();
        else
            announce(filterText(filter_, filterShown_, filterListed_));
    });
}

void StatusLine::copied(CopiedText kind, const QString& text)
{
    copiedText_ = copiedText(kind, text);
    front_ = Front::Copy;
    render();
    announce(copiedText_);
}

void StatusLine::copyFailed(CopiedText kind)
{
    copiedText_ = copyFailedText(kind);
    front_ = Front::Copy;
    render();
    announce(copiedText_);
}

void StatusLine::exportFinished(const QString& text)
{
    commandFinished(text);
}

void StatusLine::commandFinished(const QString& text)
{
    copiedText_ = text;
    front_ = Front::Copy;
    render();
    announce(copiedText_);
}

void StatusLine::updateCheckStarted()
{
    update_ = UpdateState::Running;
    front_ = Front::Update;
    render();
}

void StatusLine::updateCheckFinished(const UpdateCheckResult& result)
{
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::UpToDate:
        update_ = UpdateState::UpToDate;
        runningVersion_ = result.version;
        break;
    case UpdateCheckResult::Outcome::NewerOffered:
        update_ = UpdateState::None;
        break;
    case UpdateCheckResult::Outcome::Failed:
        update_ = UpdateState::Failed;
        break;
    }
    front_ = Front::Update;
    render();
    announce(updateText());
}

void StatusLine::searchStarted()
{
    searchRunning_ = true;
    render();
}

void StatusLine::periodicSearchAsked()
{
    periodicSearch_ = true;
}

void StatusLine::userSearchAsked()
{
    periodicSearch_ = false;
}

void StatusLine::searchEnded()
{
    searchRunning_ = false;
    front_ = Front::Discovery;
    render();
    const bool periodic = std::exchange(periodicSearch_, false);
    if (!periodic || discoveryText() != lastDiscoveryAnnounced_)
        announceDiscovery();
}

QString StatusLine::discoveryText() const
{
    if (pingUnderway_)
        return searchingText();
    if (lastPing_) {
        switch (lastPing_->outcome) {
        case PingReport::Outcome::Sent:
            break;
        case PingReport::Outcome::NoInterface:
            return noInterfaceText();
        case PingReport::Outcome::PortInUse:
            return portInUseText(*lastPing_);
        case PingReport::Outcome::Failed:
            return failedText(*lastPing_);
        }
    }
    if (!filter_.isEmpty())
        return filterText(filter_, filterShown_, filterListed_);
    if (full_)
        return listFullText();
    if (searchRunning_)
        return searchingText();
    if (!lastPing_)
        return {};
    if (count_ > 0)
        return countText(count_, unanswered_, fresh_, absent_);
    // Nobody answered: the hint matters most, remembered devices or not.
    if (absent_ > 0)
        return countText(count_, unanswered_, fresh_, absent_) + QStringLiteral(". ") + firewallHint();
    return noneFoundText();
}

QString StatusLine::updateText() const
{
    switch (update_) {
    case UpdateState::None:
        return {};
    case UpdateState::Running:
        return QStringLiteral("Đang kiểm tra cập nhật…");
    case UpdateState::UpToDate:
        return QStringLiteral("Bạn đang dùng phiên bản mới nhất (%1).").arg(runningVersion_);
    case UpdateState::Failed:
        return QStringLiteral("Không kiểm tra được cập nhật.");
    }
    return {};
}

void StatusLine::render()
{
    QString text = front_ == Front::Update ? updateText() : front_ == Front::Copy ? copiedText_ : QString();
    if (text.isEmpty())
        text = discoveryText();
    if (text == shown_)
        return;
    shown_ = std::move(text);
    if (label_)
        label_->SetText(shown_);
}

void StatusLine::announceDiscovery()
{
    lastDiscoveryAnnounced_ = discoveryText();
    announce(lastDiscoveryAnnounced_);
}

void StatusLine::announce(const QString& text)
{
    if (label_ && !text.isEmpty())
        label_->Announce(text);
}

} // namespace korvane::ui
