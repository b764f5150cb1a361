#include "app/scan/ScanFormats.h"

#include "libs/DisplayText.h"
#include "libs/SpreadsheetText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace korvane::scan {

namespace {

// What a terminal shows of a text, in user-perceived characters.
qsizetype displayWidth(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

QString padded(const QString& text, qsizetype width)
{
    return text + QString(std::max<qsizetype>(0, width - displayWidth(text)), QLatin1Char(' '));
}

constexpr std::array<const char*, 4> TEXT_HEADER = {"ADDRESS", "NAME", "DEVICE NAME", "MODEL"};
// Widths of a streamed table, whose rows are not known in advance: an IPv4
// address, then room for typical names.
constexpr std::array<qsizetype, 3> STREAM_WIDTHS = {15, 24, 24};
const QString COLUMN_GAP = QStringLiteral("  ");

std::array<QString, 4> textCells(const ScannedDevice& device)
{
    return {printable(device.address), printable(device.name), printable(device.realName),
            printable(device.model.value_or(QString()))};
}

QByteArray textLine(const std::array<QString, 4>& cells, std::span<const qsizetype, 3> widths)
{
    QString line;
    for (std::size_t i = 0; i < 3; ++i)
        line += padded(cells[i], widths[i]) + COLUMN_GAP;
    line += cells[3];
    // Trailing blanks of an empty last column help nobody.
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line.toUtf8() + '\n';
}

QByteArray emphasised(const QByteArray& line, bool emphasis)
{
    if (!emphasis)
        return line;
    return "\x1b[1m" + line.chopped(1) + "\x1b[0m\n";
}

std::array<QString, 4> headerCells()
{
    std::array<QString, 4> cells;
    std::transform(TEXT_HEADER.begin(), TEXT_HEADER.end(), cells.begin(), [](const char* t) { return QString::fromLatin1(t); });
    return cells;
}

QJsonObject jsonObject(const ScannedDevice& device)
{
    QJsonObject object;
    object.insert(QStringLiteral("address"), printable(device.address));
    object.insert(QStringLiteral("name"), printable(device.name));
    object.insert(QStringLiteral("realName"), printable(device.realName));
    object.insert(QStringLiteral("model"), device.model ? QJsonValue(printable(*device.model)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("interface"), printable(device.interface));
    object.insert(QStringLiteral("elapsedMs"), device.elapsedMs);
    return object;
}

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields[i]);
    }
    return line + "\r\n";
}

} // namespace

QString printable(const QString& text)
{
    return KeLibs::displayText(text);
}

QByteArray textHeader(bool emphasis)
{
    return emphasised(textLine(headerCells(), STREAM_WIDTHS), emphasis);
}

QByteArray textRow(const ScannedDevice& device)
{
    return textLine(textCells(device), STREAM_WIDTHS);
}

QByteArray textTable(std::span<const ScannedDevice> devices, bool emphasis)
{
    if (devices.empty())
        return {};
    const auto header = headerCells();
    std::array<qsizetype, 3> widths{};
    for (std::size_t i = 0; i < 3; ++i)
        widths[i] = displayWidth(header[i]);
    std::vector<std::array<QString, 4>> rows;
    for (const ScannedDevice& device : devices) {
        rows.push_back(textCells(device));
        for (std::size_t i = 0; i < 3; ++i)
            widths[i] = std::max(widths[i], displayWidth(rows.back()[i]));
    }
    QByteArray table = emphasised(textLine(header, widths), emphasis);
    for (const auto& row : rows)
        table += textLine(row, widths);
    return table;
}

QByteArray jsonArray(std::span<const ScannedDevice> devices)
{
    QJsonArray array;
    for (const ScannedDevice& device : devices)
        array.append(jsonObject(device));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray ndjsonLine(const ScannedDevice& device)
{
    return QJsonDocument(jsonObject(device)).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray csvField(const QString& text)
{
    // Cleaned first, so that a dropped control cannot uncover a formula.
    const QString kept = KeLibs::spreadsheetText(printable(text));
    // A semicolon is quoted too: spreadsheets in many locales split on it,
    // and the part after it would be a cell of its own, maybe a formula.
    const bool quoted = kept.contains(QLatin1Char(',')) || kept.contains(QLatin1Char(';'))
        || kept.contains(QLatin1Char('"')) || kept.contains(QLatin1Char('\r')) || kept.contains(QLatin1Char('\n'));
    if (!quoted)
        return kept.toUtf8();
    QString doubled = kept;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + doubled.toUtf8() + '"';
}

QByteArray csvTable(std::span<const ScannedDevice> devices)
{
    QByteArray table = csvLine({QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("realName"),
                                QStringLiteral("model"), QStringLiteral("interface"), QStringLiteral("elapsedMs")});
    for (const ScannedDevice& device : devices)
        table += csvLine({device.address, device.name, device.realName, device.model.value_or(QString()),
                          device.interface, QString::number(device.elapsedMs)});
    return table;
}

QByteArray prometheusLabelValue(const QString& text)
{
    QByteArray escaped;
    for (char c : printable(text).toUtf8()) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

QByteArray prometheusMetrics(std::span<const ScannedDevice> devices, double durationSeconds)
{
    QByteArray metrics = "# HELP korvane_device_info A device that answered the last scan.\n"
                         "# TYPE korvane_device_info gauge\n";
    for (const ScannedDevice& device : devices) {
        metrics += "korvane_device_info{address=\"" + prometheusLabelValue(device.address) + "\",model=\""
            + prometheusLabelValue(device.model.value_or(QString())) + "\",name=\"" + prometheusLabelValue(device.name)
            + "\",real_name=\"" + prometheusLabelValue(device.realName) + "\"} 1\n";
    }
    metrics += "# HELP korvane_scan_devices Devices that answered the last scan.\n"
               "# TYPE korvane_scan_devices gauge\n"
               "korvane_scan_devices "
        + QByteArray::number(static_cast<qulonglong>(devices.size())) + "\n";
    metrics += "# HELP korvane_scan_duration_seconds How long the last scan listened for answers.\n"
               "# TYPE korvane_scan_duration_seconds gauge\n"
               "korvane_scan_duration_seconds "
        + QByteArray::number(durationSeconds, 'f', 3) + "\n";
    return metrics;
}

} // namespace korvane::scan
