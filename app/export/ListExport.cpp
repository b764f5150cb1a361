#include "app/export/ListExport.h"

#include "libs/DisplayText.h"
#include "platform/DocumentWriter.h"
#include "platform/ErrorName.h"
#include "platform/FileChooser.h"
#include "platform/Log.h"
#include "services/formats/ScanFormats.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace korvane::exporting {

namespace {

const QString csvFilter = QStringLiteral("CSV (*.csv)");
const QString jsonFilter = QStringLiteral("JSON (*.json)");

QString suffixOf(ExportFormat format)
{
    return format == ExportFormat::Json ? QStringLiteral("json") : QStringLiteral("csv");
}

// Literals are made outside the coroutine: GCC cannot build QStringLiteral in one.
QString chooserTitle()
{
    return QStringLiteral("Xuất danh sách");
}

QStringList offeredFilters()
{
    return {csvFilter, jsonFilter};
}

QString suggestedName()
{
    return QStringLiteral("korvane.csv");
}

QString exportedText(std::size_t count, const QString& name)
{
    return QStringLiteral("Đã xuất %1 thiết bị vào “%2”").arg(count).arg(name);
}

// The causes a user can act on, in words; any other by its errno name.
QString failureReason(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("ổ đĩa đầy");
    case EDQUOT: return QStringLiteral("hết hạn mức đĩa");
    case EROFS: return QStringLiteral("ổ đĩa chỉ đọc");
    case EACCES:
    case EPERM: return QStringLiteral("không có quyền ghi");
    }
    return QStringLiteral("lỗi ghi (%1)").arg(platform::errnoName(error));
}

// Logged outside the coroutine too: GCC cannot place the log's function name in one.
QString failedText(const QString& path, const QString& name, const platform::DocumentWriteFailure& failure)
{
    qCWarning(lcUi) << "the list was not exported to" << path << ":" << failure.detail;
    return QStringLiteral("Không xuất được danh sách vào “%1”: %2").arg(name, failureReason(failure.error));
}

std::optional<ExportFormat> formatOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("json"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Json;
    if (suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
        return ExportFormat::Csv;
    return std::nullopt;
}

QString withSuffix(const QString& path, ExportFormat format)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffixOf(format);
}

} // namespace

ListExport::ListExport(platform::FileChooser& chooser, platform::DocumentWriter& writer,
                       std::function<void(const QString&)> report)
    : chooser_(chooser)
    , writer_(writer)
    , report_(std::move(report))
{
}

ExportFormat ListExport::formatOf(const platform::ChosenFile& chosen)
{
    if (const auto typed = formatOfSuffix(chosen.path))
        return *typed;
    if (chosen.nameFilter == jsonFilter)
        return ExportFormat::Json;
    return ExportFormat::Csv;
}

QByteArray ListExport::contents(ExportFormat format, const std::vector<scan::ScannedDevice>& devices)
{
    if (format == ExportFormat::Json)
        return scan::jsonArray(devices, false, scan::Notes::Whole);
    const bool history = std::ranges::any_of(devices, [](const auto& device) { return device.history.has_value(); });
    return scan::csvTable(devices, false, history, scan::Notes::Whole);
}

platform::Task ListExport::exportDevices(std::vector<scan::ScannedDevice> devices)
{
    const auto chosen =
        co_await chooser_.ChooseSaveFileAsync(chooserTitle(), suggestedName(), offeredFilters());
    if (!chosen)
        co_return;
    const ExportFormat format = formatOf(*chosen);
    const QString path = withSuffix(chosen->path, format);
    const QString name = KeLibs::displayText(QFileInfo(path).fileName());
    const auto failure = co_await writer_.WriteAsync(path, contents(format, devices));
    if (failure) {
        report_(failedText(path, name, *failure));
        co_return;
    }
    report_(exportedText(devices.size(), name));
}

} // namespace korvane::exporting
