#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::scan {

enum class OutputFormat { Text, Json, Ndjson, Csv, Prometheus };

struct ScanOptions {
    double timeoutSeconds = 3;
    bool all = false;
    bool checkConsole = false;
    bool history = false;
    OutputFormat format = OutputFormat::Text;
    bool watch = false;
    double intervalSeconds = 10;
    QStringList interfaces; // empty: every interface
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// The options, or the usage error to show.
struct ParsedOptions {
    std::optional<ScanOptions> options;
    QString error;
};

// Parses the arguments after the program name.
ParsedOptions parseScanOptions(const QStringList& arguments);

// The text of --help.
QString scanUsage();

} // namespace korvane::scan
