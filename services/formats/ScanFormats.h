#pragma once

#include "services/formats/ScannedDevice.h"

#include <QByteArray>
#include <QString>

#include <span>

namespace korvane::scan {

// The output formats of korvane-scan as plain functions over the devices,
// each giving the UTF-8 bytes to write. No field they print holds a control
// character or a bidirectional control: every text goes through printable.

// With `console` (--check-console) every format also says how each device's
// web console answered: a column, a field, a metric. A device with `history`
// (--history) has four more JSON fields: firstSeen and lastSeen (ISO 8601 in
// UTC), note (null for a device new to the history) and new.

// How a format writes the history's notes: on one line as any other text, or
// whole with their line breaks (up to the history's limit), for a document.
enum class Notes { OneLine, Whole };

// A text from a device as the window shows it: on one line, without controls,
// so a device can neither move a terminal's cursor nor split a record.
QString printable(const QString& text);

// A console check's answer in a few words ("HTTP 200 12 ms", "refused",
// "unreachable ENETUNREACH"); "-" when the check did not end.
QString consoleSummary(const std::optional<platform::ConsoleAnswer>& answer);

// An aligned table with a header; `emphasis` sets the header bold (for a terminal).
// With `history`, FIRST SEEN, LAST SEEN and NEW columns, and NOTE last.
QByteArray textTable(std::span<const ScannedDevice> devices, bool emphasis, bool console = false, bool history = false);
// One row for streaming, padded to the header's widths when the table is unknown.
QByteArray textHeader(bool emphasis, bool console = false, bool history = false);
QByteArray textRow(const ScannedDevice& device, bool console = false, bool history = false);

// A whole note is as the user typed it.
QByteArray jsonArray(std::span<const ScannedDevice> devices, bool console = false, Notes notes = Notes::OneLine);
QByteArray ndjsonLine(const ScannedDevice& device, bool console = false);

// RFC 4180: a header line, CRLF line ends, fields quoted where needed; a
// field a spreadsheet would evaluate as a formula starts with "'".
// With `history` (--history), four more fields: firstSeen, lastSeen, note, new.
// A whole note keeps its line breaks, and drops other controls.
QByteArray csvTable(std::span<const ScannedDevice> devices, bool console = false, bool history = false,
                    Notes notes = Notes::OneLine);
QByteArray csvField(const QString& text);

// Prometheus text exposition format 0.0.4.
QByteArray prometheusMetrics(std::span<const ScannedDevice> devices, double durationSeconds, bool console = false);
QByteArray prometheusLabelValue(const QString& text);

} // namespace korvane::scan
