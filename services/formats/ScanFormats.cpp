#include "services/formats/ScanFormats.h"

#include "libs/DisplayText.h"
#include "libs/SpreadsheetText.h"
#include "platform/DeviceHistory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimeZone>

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

using platform::ConsoleAnswer;

// The history's columns only with --history, CONSOLE only with
// --check-console; VENDOR, the longest, last, but for a note.
constexpr std::array<const char*, 7> TEXT_HEADER = {"ADDRESS", "NAME", "DEVICE NAME", "MODEL",
                                                    "INTERFACE", "MAC", "SUBNET"};
constexpr std::array<const char*, 3> HISTORY_HEADER = {"FIRST SEEN", "LAST SEEN", "NEW"};
// Widths of a streamed table, whose rows are not known in advance: an IPv4
// address, then room for typical names, model codes, interface names, a MAC
// address and a subnet place; two times and "new"; a console's answer; a maker.
constexpr std::array<qsizetype, 7> STREAM_WIDTHS = {15, 24, 24, 8, 9, 17, 7};
constexpr std::array<qsizetype, 3> HISTORY_STREAM_WIDTHS = {24, 24, 3};
constexpr qsizetype CONSOLE_STREAM_WIDTH = 16;
constexpr qsizetype VENDOR_STREAM_WIDTH = 24;
const QString COLUMN_GAP = QStringLiteral("  ");

// The words a script matches on, for JSON, CSV and the text table.
QString consoleStatus(const ConsoleAnswer& answer)
{
    switch (answer.kind) {
    case ConsoleAnswer::Kind::Http: return QStringLiteral("http");
    case ConsoleAnswer::Kind::Refused: return QStringLiteral("refused");
    case ConsoleAnswer::Kind::Timeout: return QStringLiteral("timeout");
    case ConsoleAnswer::Kind::Unreachable: return QStringLiteral("unreachable");
    }
    return {};
}

// The errno name behind a console that gave no HTTP answer.
QString consoleError(const ConsoleAnswer& answer)
{
    switch (answer.kind) {
    case ConsoleAnswer::Kind::Http: return {};
    case ConsoleAnswer::Kind::Refused: return QStringLiteral("ECONNREFUSED");
    case ConsoleAnswer::Kind::Timeout: return QStringLiteral("ETIMEDOUT");
    case ConsoleAnswer::Kind::Unreachable: return answer.errorName;
    }
    return {};
}

} // namespace

QString consoleSummary(const std::optional<ConsoleAnswer>& answer)
{
    if (!answer)
        return QStringLiteral("-");
    if (answer->kind == ConsoleAnswer::Kind::Http)
        return QStringLiteral("HTTP %1 %2 ms").arg(answer->httpStatus).arg(answer->elapsedMs);
    if (answer->kind == ConsoleAnswer::Kind::Unreachable)
        return QStringLiteral("unreachable ") + answer->errorName;
    return consoleStatus(*answer);
}

namespace {

// "2026-12-26T02:30:05.123Z"
QString historyTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString isNewField(const RememberedDevice& history)
{
    return history.isNew ? QStringLiteral("true") : QStringLiteral("false");
}

// firstSeen, lastSeen and note are empty (null in JSON) for a device the history has no record of.
QStringList historyFields(const RememberedDevice& history)
{
    if (!history.known)
        return {QString(), QString(), QString(), isNewField(history)};
    return {historyTime(history.firstSeenMs), historyTime(history.lastSeenMs), history.note, isNewField(history)};
}

// The history keeps no more; a longer note is from a file of another making.
QString withinNoteLimit(QString note)
{
    if (note.size() <= platform::DeviceHistory::NOTE_LIMIT)
        return note;
    qsizetype end = platform::DeviceHistory::NOTE_LIMIT;
    if (note[end - 1].isHighSurrogate())
        --end; // never half a character
    note.truncate(end);
    return note;
}

QStringList textCells(const ScannedDevice& device, bool console, bool history)
{
    QStringList cells{printable(device.address),          printable(device.name),
                      printable(device.realName),         printable(device.model.value_or(QString())),
                      printable(device.interface),        printable(device.mac.value_or(QString())),
                      printable(device.subnet.value_or(QString()))};
    const RememberedDevice remembered = device.history.value_or(RememberedDevice{});
    if (history) {
        const QStringList fields = historyFields(remembered);
        cells << fields[0] << fields[1] << (remembered.isNew ? QStringLiteral("new") : QString());
    }
    if (console)
        cells.append(printable(consoleSummary(device.console)));
    cells.append(printable(device.vendor.value_or(QString())));
    if (history)
        cells.append(printable(remembered.note));
    return cells;
}

// Every cell but the last is padded to its width.
QByteArray textLine(const QStringList& cells, std::span<const qsizetype> widths)
{
    QString line;
    for (qsizetype i = 0; i + 1 < cells.size(); ++i)
        line += padded(cells[i], widths[static_cast<std::size_t>(i)]) + COLUMN_GAP;
    line += cells.back();
    // Trailing blanks of empty last columns help nobody.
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

QStringList headerCells(bool console, bool history)
{
    QStringList cells;
    for (const char* cell : TEXT_HEADER)
        cells.append(QString::fromLatin1(cell));
    if (history) {
        for (const char* cell : HISTORY_HEADER)
            cells.append(QString::fromLatin1(cell));
    }
    if (console)
        cells.append(QStringLiteral("CONSOLE"));
    cells.append(QStringLiteral("VENDOR"));
    if (history)
        cells.append(QStringLiteral("NOTE"));
    return cells;
}

QJsonValue consoleJson(const std::optional<ConsoleAnswer>& answer)
{
    if (!answer)
        return QJsonValue::Null;
    QJsonObject object;
    object.insert(QStringLiteral("status"), consoleStatus(*answer));
    if (answer->kind == ConsoleAnswer::Kind::Http) {
        object.insert(QStringLiteral("httpStatus"), answer->httpStatus);
        object.insert(QStringLiteral("ms"), static_cast<qint64>(answer->elapsedMs));
    } else {
        object.insert(QStringLiteral("error"), printable(consoleError(*answer)));
    }
    return object;
}

QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(printable(*text)) : QJsonValue(QJsonValue::Null);
}

// The widths of a streamed table's columns but the last.
std::vector<qsizetype> streamWidths(bool console, bool history)
{
    std::vector<qsizetype> widths(STREAM_WIDTHS.begin(), STREAM_WIDTHS.end());
    if (history)
        widths.insert(widths.end(), HISTORY_STREAM_WIDTHS.begin(), HISTORY_STREAM_WIDTHS.end());
    if (console)
        widths.push_back(CONSOLE_STREAM_WIDTH);
    if (history)
        widths.push_back(VENDOR_STREAM_WIDTH);
    return widths;
}

QJsonObject jsonObject(const ScannedDevice& device, bool console, Notes notes = Notes::OneLine)
{
    QJsonObject object;
    object.insert(QStringLiteral("address"), printable(device.address));
    object.insert(QStringLiteral("name"), printable(device.name));
    object.insert(QStringLiteral("realName"), printable(device.realName));
    object.insert(QStringLiteral("model"), optionalText(device.model));
    object.insert(QStringLiteral("interface"), printable(device.interface));
    object.insert(QStringLiteral("elapsedMs"), device.elapsedMs);
    object.insert(QStringLiteral("mac"), optionalText(device.mac));
    object.insert(QStringLiteral("vendor"), optionalText(device.vendor));
    object.insert(QStringLiteral("subnet"), optionalText(device.subnet));
    if (console)
        object.insert(QStringLiteral("console"), consoleJson(device.console));
    if (const auto& history = device.history) {
        const auto known = [&](const QString& text) { return history->known ? QJsonValue(text) : QJsonValue(); };
        object.insert(QStringLiteral("firstSeen"), known(historyTime(history->firstSeenMs)));
        object.insert(QStringLiteral("lastSeen"), known(historyTime(history->lastSeenMs)));
        object.insert(QStringLiteral("note"),
                      known(notes == Notes::Whole ? withinNoteLimit(history->note) : printable(history->note)));
        object.insert(QStringLiteral("new"), history->isNew);
    }
    return object;
}

// A semicolon is quoted too: spreadsheets in many locales split on it,
// and the part after it would be a cell of its own, maybe a formula.
QByteArray quotedWhereNeeded(const QString& kept)
{
    const bool quoted = kept.contains(QLatin1Char(',')) || kept.contains(QLatin1Char(';'))
        || kept.contains(QLatin1Char('"')) || kept.contains(QLatin1Char('\r')) || kept.contains(QLatin1Char('\n'));
    if (!quoted)
        return kept.toUtf8();
    QString doubled = kept;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + doubled.toUtf8() + '"';
}

QByteArray csvLine(const QStringList& fields, qsizetype wholeNoteAt = -1)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += i == wholeNoteAt
            ? quotedWhereNeeded(KeLibs::spreadsheetText(KeLibs::multilineText(withinNoteLimit(fields[i]))))
            : csvField(fields[i]);
    }
    return line + "\r\n";
}

} // namespace

QString printable(const QString& text)
{
    return KeLibs::displayText(text);
}

QByteArray textHeader(bool emphasis, bool console, bool history)
{
    return emphasised(textLine(headerCells(console, history), streamWidths(console, history)), emphasis);
}

QByteArray textRow(const ScannedDevice& device, bool console, bool history)
{
    return textLine(textCells(device, console, history), streamWidths(console, history));
}

QByteArray textTable(std::span<const ScannedDevice> devices, bool emphasis, bool console, bool history)
{
    if (devices.empty())
        return {};
    const QStringList header = headerCells(console, history);
    std::vector<qsizetype> widths;
    for (qsizetype i = 0; i + 1 < header.size(); ++i)
        widths.push_back(displayWidth(header[i]));
    std::vector<QStringList> rows;
    for (const ScannedDevice& device : devices) {
        rows.push_back(textCells(device, console, history));
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(rows.back()[static_cast<qsizetype>(i)]));
    }
    QByteArray table = emphasised(textLine(header, widths), emphasis);
    for (const auto& row : rows)
        table += textLine(row, widths);
    return table;
}

QByteArray jsonArray(std::span<const ScannedDevice> devices, bool console, Notes notes)
{
    QJsonArray array;
    for (const ScannedDevice& device : devices)
        array.append(jsonObject(device, console, notes));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray ndjsonLine(const ScannedDevice& device, bool console)
{
    return QJsonDocument(jsonObject(device, console)).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray csvField(const QString& text)
{
    // Cleaned first, so that a dropped control cannot uncover a formula.
    return quotedWhereNeeded(KeLibs::spreadsheetText(printable(text)));
}

QByteArray csvTable(std::span<const ScannedDevice> devices, bool console, bool history, Notes notes)
{
    QStringList header{QStringLiteral("address"), QStringLiteral("name"),      QStringLiteral("realName"),
                       QStringLiteral("model"),   QStringLiteral("interface"), QStringLiteral("elapsedMs"),
                       QStringLiteral("mac"),     QStringLiteral("vendor"),    QStringLiteral("subnet")};
    if (console)
        header << QStringLiteral("consoleStatus") << QStringLiteral("consoleHttpStatus") << QStringLiteral("consoleMs")
               << QStringLiteral("consoleError");
    if (history)
        header << QStringLiteral("firstSeen") << QStringLiteral("lastSeen") << QStringLiteral("note")
               << QStringLiteral("new");
    QByteArray table = csvLine(header);
    for (const ScannedDevice& device : devices) {
        QStringList fields{device.address,
                           device.name,
                           device.realName,
                           device.model.value_or(QString()),
                           device.interface,
                           QString::number(device.elapsedMs),
                           device.mac.value_or(QString()),
                           device.vendor.value_or(QString()),
                           device.subnet.value_or(QString())};
        if (console) {
            const auto& answer = device.console;
            const bool http = answer && answer->kind == ConsoleAnswer::Kind::Http;
            fields << (answer ? consoleStatus(*answer) : QString())
                   << (http ? QString::number(answer->httpStatus) : QString())
                   << (http ? QString::number(answer->elapsedMs) : QString())
                   << (answer ? consoleError(*answer) : QString());
        }
        qsizetype wholeNoteAt = -1;
        if (history) {
            fields << historyFields(device.history.value_or(RememberedDevice{}));
            if (notes == Notes::Whole)
                wholeNoteAt = fields.size() - 2;
        }
        table += csvLine(fields, wholeNoteAt);
    }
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

namespace {

// What tells one device's series from another's: one address may be on two links.
QByteArray deviceLabels(const ScannedDevice& device)
{
    return "address=\"" + prometheusLabelValue(device.address) + "\",interface=\"" + prometheusLabelValue(device.interface)
        + "\"";
}

} // namespace

QByteArray prometheusMetrics(std::span<const ScannedDevice> devices, double durationSeconds, bool console)
{
    QByteArray metrics = "# HELP korvane_device_info A device that answered the last scan.\n"
                         "# TYPE korvane_device_info gauge\n";
    for (const ScannedDevice& device : devices) {
        metrics += "korvane_device_info{" + deviceLabels(device) + ",mac=\""
            + prometheusLabelValue(device.mac.value_or(QString())) + "\",model=\""
            + prometheusLabelValue(device.model.value_or(QString())) + "\",name=\"" + prometheusLabelValue(device.name)
            + "\",real_name=\"" + prometheusLabelValue(device.realName) + "\"} 1\n";
    }
    if (console) {
        metrics += "# HELP korvane_device_console_up Whether the device's web console answered HTTP in the last scan.\n"
                   "# TYPE korvane_device_console_up gauge\n";
        for (const ScannedDevice& device : devices) {
            const bool up = device.console && device.console->kind == ConsoleAnswer::Kind::Http;
            metrics += "korvane_device_console_up{" + deviceLabels(device) + "} "
                + (up ? "1" : "0") + "\n";
        }
        metrics += "# HELP korvane_device_console_seconds How long the device's web console took to answer HTTP.\n"
                   "# TYPE korvane_device_console_seconds gauge\n";
        for (const ScannedDevice& device : devices) {
            if (!device.console || device.console->kind != ConsoleAnswer::Kind::Http)
                continue;
            metrics += "korvane_device_console_seconds{" + deviceLabels(device) + "} "
                + QByteArray::number(static_cast<double>(device.console->elapsedMs) / 1000, 'f', 3) + "\n";
        }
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
