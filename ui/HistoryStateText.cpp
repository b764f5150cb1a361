#include "ui/HistoryStateText.h"

#include <QFileInfo>

namespace korvane::ui {

using Kind = platform::HistoryState::Kind;

QString historyStateText(const platform::HistoryState& state)
{
    switch (state.kind) {
    case Kind::Opened:
    case Kind::Erased:
        return {};
    case Kind::MovedAside:
        return QStringLiteral("Tệp lịch sử thiết bị bị hỏng, đã được cất riêng thành %1; lịch sử bắt đầu lại từ đầu.")
            .arg(QFileInfo(state.movedTo).fileName());
    case Kind::NewerSchema:
        return QStringLiteral("Lịch sử thiết bị do phiên bản korvane mới hơn ghi: chỉ đọc, lần chạy này không ghi thêm.");
    case Kind::ReadOnlyDisk:
        return QStringLiteral("Ổ đĩa chỉ đọc: lần chạy này không lưu lịch sử thiết bị.");
    case Kind::FullDisk:
        return QStringLiteral("Ổ đĩa đầy: lần chạy này không lưu lịch sử thiết bị.");
    case Kind::Failed:
        return QStringLiteral("Không mở được lịch sử thiết bị: lần chạy này không lưu lịch sử.");
    case Kind::NotARegularFile:
        return QStringLiteral("%1 không phải là tệp thường: korvane để nguyên nó, lần chạy này không lưu lịch sử thiết bị.")
            .arg(state.refused);
    case Kind::SymbolicLink:
        return QStringLiteral("%1 là một liên kết tượng trưng: korvane không đi theo nó, lần chạy này không lưu lịch sử thiết bị.")
            .arg(state.refused);
    case Kind::OtherOwner:
        return QStringLiteral("%1 thuộc về người dùng khác: korvane không dùng nó, lần chạy này không lưu lịch sử thiết bị.")
            .arg(state.refused);
    }
    return {};
}

QString silentGatewayText(const QString& address)
{
    return QStringLiteral("Chưa nhận ra mạng này: cổng mặc định %1 không trả lời, nên lần tìm này không được ghi vào "
                          "lịch sử.")
        .arg(address);
}

QString silentGatewayReason(const QString& address)
{
    return QStringLiteral("Chưa nhận ra mạng này: cổng mặc định %1 không trả lời.").arg(address);
}

} // namespace korvane::ui
