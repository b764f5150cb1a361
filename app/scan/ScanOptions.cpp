#include "app/scan/ScanOptions.h"

#include <QRegularExpression>

#include <map>

namespace korvane::scan {

namespace {

constexpr double TIMEOUT_MIN = 0.1;
constexpr double TIMEOUT_MAX = 3600;
constexpr double INTERVAL_MIN = 1;
constexpr double INTERVAL_MAX = 86400;
// An interface name fits IFNAMSIZ with its terminator.
constexpr qsizetype INTERFACE_NAME_MAX = 15;

const std::map<QString, OutputFormat> FORMATS = {
    {QStringLiteral("text"), OutputFormat::Text},     {QStringLiteral("json"), OutputFormat::Json},
    {QStringLiteral("ndjson"), OutputFormat::Ndjson}, {QStringLiteral("csv"), OutputFormat::Csv},
    {QStringLiteral("prometheus"), OutputFormat::Prometheus},
};

// Plain decimal seconds: no exponent, sign, "inf" or "nan".
std::optional<double> seconds(const QString& text, double low, double high)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,6})?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    const double value = text.toDouble();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

ParsedOptions usageError(const QString& message)
{
    return {std::nullopt, message};
}

} // namespace

ParsedOptions parseScanOptions(const QStringList& arguments)
{
    ScanOptions options;
    bool intervalGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        std::optional<QString> inlineValue;
        if (option.startsWith(QLatin1String("--")) && option.contains(QLatin1Char('='))) {
            inlineValue = option.mid(option.indexOf(QLatin1Char('=')) + 1);
            option = option.left(option.indexOf(QLatin1Char('=')));
        }
        const bool takesValue = option == QLatin1String("--timeout") || option == QLatin1String("--format")
            || option == QLatin1String("--interval") || option == QLatin1String("--interface");
        const bool flag = option == QLatin1String("--all") || option == QLatin1String("--check-console")
            || option == QLatin1String("--history")
            || option == QLatin1String("--watch")
            || option == QLatin1String("-v") || option == QLatin1String("--verbose") || option == QLatin1String("-h")
            || option == QLatin1String("--help") || option == QLatin1String("--version");
        if (!takesValue && !flag) {
            if (option.startsWith(QLatin1Char('-')))
                return usageError(QStringLiteral("unknown option %1").arg(option));
            return usageError(QStringLiteral("unexpected argument \"%1\"").arg(option));
        }
        if (flag && inlineValue)
            return usageError(QStringLiteral("%1 takes no value").arg(option));
        QString value;
        if (takesValue) {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return usageError(QStringLiteral("%1 needs a value").arg(option));
        }
        if (option == QLatin1String("--timeout")) {
            const auto parsed = seconds(value, TIMEOUT_MIN, TIMEOUT_MAX);
            if (!parsed)
                return usageError(QStringLiteral("--timeout takes seconds from 0.1 to 3600, not \"%1\"").arg(value));
            options.timeoutSeconds = *parsed;
        } else if (option == QLatin1String("--interval")) {
            const auto parsed = seconds(value, INTERVAL_MIN, INTERVAL_MAX);
            if (!parsed)
                return usageError(QStringLiteral("--interval takes seconds from 1 to 86400, not \"%1\"").arg(value));
            options.intervalSeconds = *parsed;
            intervalGiven = true;
        } else if (option == QLatin1String("--format")) {
            const auto format = FORMATS.find(value);
            if (format == FORMATS.end())
                return usageError(
                    QStringLiteral("--format takes text, json, ndjson, csv or prometheus, not \"%1\"").arg(value));
            options.format = format->second;
        } else if (option == QLatin1String("--interface")) {
            if (value.isEmpty() || value.size() > INTERFACE_NAME_MAX || value.contains(QLatin1Char('/'))
                || value.contains(QLatin1Char(' ')))
                return usageError(QStringLiteral("\"%1\" is no interface name").arg(value));
            if (!options.interfaces.contains(value))
                options.interfaces.append(value);
        } else if (option == QLatin1String("--all")) {
            options.all = true;
        } else if (option == QLatin1String("--check-console")) {
            options.checkConsole = true;
        } else if (option == QLatin1String("--history")) {
            options.history = true;
        } else if (option == QLatin1String("--watch")) {
            options.watch = true;
        } else if (option == QLatin1String("-v") || option == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (option == QLatin1String("-h") || option == QLatin1String("--help")) {
            options.help = true;
        } else {
            options.version = true;
        }
    }
    if (options.help || options.version)
        return {options, {}};
    if (intervalGiven && !options.watch)
        return usageError(QStringLiteral("--interval needs --watch"));
    if (options.watch && options.format != OutputFormat::Text && options.format != OutputFormat::Ndjson)
        return usageError(QStringLiteral("--watch streams text or ndjson only"));
    if (options.history && options.format == OutputFormat::Prometheus)
        return usageError(QStringLiteral("--history prints text, json, ndjson or csv only"));
    return {options, {}};
}

QString scanUsage()
{
    return QStringLiteral(
        "usage: korvane-scan [--timeout SECONDS] [--all] [--check-console] [--history] [--format FORMAT] [--interface NAME]...\n"
        "                   [-v]\n"
        "       korvane-scan --watch [--interval SECONDS] [--check-console] [--history] [--format text|ndjson]\n"
        "                    [--interface NAME]... [-v]\n"
        "Finds the devices on the local networks that answer a discovery ping on UDP port 2689.\n"
        "  --timeout SECONDS   how long to listen for answers, 0.1 to 3600 (3)\n"
        "  --all               also list answers whose name has no model code\n"
        "  --check-console     check whether each device's web console on port 8080 answers (2 s at most);\n"
        "                      a device is printed once its check has ended\n"
        "  --format FORMAT     text, json, ndjson, csv or prometheus (text)\n"
        "  --history           also print when the window's device history first and last saw each device,\n"
        "                      its note, and whether it is new there; reads the history, never writes it\n"
        "  --watch             ping again every --interval seconds until stopped; print new devices\n"
        "  --interval SECONDS  time between the pings of --watch, 1 to 86400 (10)\n"
        "  --interface NAME    ping and listen on this interface only; may be repeated\n"
        "  -v, --verbose       say on standard error what each interface sent and why an answer was dropped\n"
        "  -h, --help          show this help\n"
        "  --version           show the version\n"
        "Exit status: 0 devices found, 1 none answered, 2 usage error, 3 nothing could be sent\n"
        "(port 2689 in use, no interface, send failed), 4 could not write the output,\n"
        "5 the device history could not be read (--history).\n");
}

} // namespace korvane::scan
