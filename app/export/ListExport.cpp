#include "app/export/ListExport.h"

#include "app/scan/ScanFormats.h"
#include "libs/DisplayText.h"
#include "platform/DocumentWriter.h"
#include "platform/FileChooser.h"
#include "platform/Log.h"

#include <QFileInfo>

#include <algorithm>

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

// Logged outside the coroutine too: GCC cannot place the log's function name in one.
QString failedText(const QString& path, const QString& name, const QString& error)
{
    qCWarning(lcUi) << "the list was not exported to" << path << ":" << error;
    return QStringLiteral("Không xuất được danh sách vào “%1”: %2").arg(name, KeLibs::displayText(error));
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
    if (chosen.nameFilter == jsonFilter)
        return ExportFormat::Json;
    if (chosen.nameFilter == csvFilter)
        return ExportFormat::Csv;
    return QFileInfo(chosen.path).suffix().compare(QStringLiteral("json"), Qt::CaseInsensitive) == 0
        ? ExportFormat::Json
        : ExportFormat::Csv;
}

QByteArray ListExport::contents(ExportFormat format, const std::vector<scan::ScannedDevice>& devices)
{
    if (format == ExportFormat::Json)
        return scan::jsonArray(devices);
    const bool history = std::ranges::any_of(devices, [](const auto& device) { return device.history.has_value(); });
    return scan::csvTable(devices, false, history);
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
