// How --check-console's answers appear in every format.

#include "services/formats/ScanFormats.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using namespace korvane::scan;
using korvane::platform::ConsoleAnswer;
using Kind = ConsoleAnswer::Kind;

namespace {

std::optional<ConsoleAnswer> answer(Kind kind, int httpStatus = 0, std::int64_t ms = 0, QString error = {})
{
    ConsoleAnswer answer;
    answer.kind = kind;
    answer.httpStatus = httpStatus;
    answer.elapsedMs = ms;
    answer.errorName = std::move(error);
    return answer;
}

ScannedDevice device(std::optional<ConsoleAnswer> console)
{
    ScannedDevice device{QStringLiteral("10.1.0.1"), QStringLiteral("Hall"), QStringLiteral("tamble"),
                         QStringLiteral("tamble"), QStringLiteral("eth0"), 12};
    device.console = std::move(console);
    return device;
}

TEST(ConsoleFormats, EveryFormatSaysHowTheConsoleAnswered)
{
    struct Case {
        std::optional<ConsoleAnswer> console;
        QByteArray json;
        QByteArray csv; // the console columns
        QString text;   // the console cell
        QByteArray prometheus;
        const char* reason;
    };
    const Case cases[] = {
        {answer(Kind::Http, 200, 12), R"({"httpStatus":200,"ms":12,"status":"http"})", "http,200,12,",
         QStringLiteral("HTTP 200 12 ms"),
         "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 1\n"
         "# HELP korvane_device_console_seconds How long the device's web console took to answer HTTP.\n"
         "# TYPE korvane_device_console_seconds gauge\n"
         "korvane_device_console_seconds{address=\"10.1.0.1\",interface=\"eth0\"} 0.012\n",
         "a console page"},
        {answer(Kind::Http, 503, 1500), R"({"httpStatus":503,"ms":1500,"status":"http"})", "http,503,1500,",
         QStringLiteral("HTTP 503 1500 ms"),
         "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 1\n"
         "# HELP korvane_device_console_seconds How long the device's web console took to answer HTTP.\n"
         "# TYPE korvane_device_console_seconds gauge\n"
         "korvane_device_console_seconds{address=\"10.1.0.1\",interface=\"eth0\"} 1.500\n",
         "an error status is an answer all the same"},
        {answer(Kind::Refused), R"({"error":"ECONNREFUSED","status":"refused"})", "refused,,,ECONNREFUSED",
         QStringLiteral("refused"), "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 0\n", "refused"},
        {answer(Kind::Timeout), R"({"error":"ETIMEDOUT","status":"timeout"})", "timeout,,,ETIMEDOUT",
         QStringLiteral("timeout"), "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 0\n", "no answer in 2 s"},
        {answer(Kind::Unreachable, 0, 0, QStringLiteral("ENETUNREACH")),
         R"({"error":"ENETUNREACH","status":"unreachable"})", "unreachable,,,ENETUNREACH",
         QStringLiteral("unreachable ENETUNREACH"), "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 0\n",
         "no route"},
        {std::nullopt, "null", ",,,", QStringLiteral("-"), "korvane_device_console_up{address=\"10.1.0.1\",interface=\"eth0\"} 0\n",
         "stopped before the check ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ScannedDevice scanned = device(c.console);
        const std::vector<ScannedDevice> devices{scanned};

        const QJsonObject object = QJsonDocument::fromJson(ndjsonLine(scanned, true)).object();
        const QJsonValue console = object.value(QStringLiteral("console"));
        const QByteArray json = console.isObject() ? QJsonDocument(console.toObject()).toJson(QJsonDocument::Compact)
                                                   : (console.isNull() ? QByteArray("null") : QByteArray("missing"));
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(QJsonDocument::fromJson(jsonArray(devices, true)).array()[0].toObject().value(QStringLiteral("console")),
                  console);

        EXPECT_EQ(csvTable(devices, true),
                  "address,name,realName,model,interface,elapsedMs,mac,vendor,subnet,consoleStatus,"
                  "consoleHttpStatus,consoleMs,consoleError\r\n10.1.0.1,Hall,tamble,tamble,eth0,12,,,,"
                      + c.csv + "\r\n");

        const QList<QByteArray> table = textTable(devices, false, true).split('\n');
        const QString header = QString::fromUtf8(table[0]);
        const QString row = QString::fromUtf8(table[1]);
        EXPECT_TRUE(row.endsWith(QStringLiteral("  ") + c.text)) << row.toStdString();
        EXPECT_EQ(row.lastIndexOf(c.text), header.indexOf(QStringLiteral("CONSOLE"))) << "in the console column";
        EXPECT_TRUE(QString::fromUtf8(textRow(scanned, true)).endsWith(c.text + QLatin1Char('\n')));

        const QByteArray metrics = prometheusMetrics(devices, 1, true);
        EXPECT_NE(metrics.indexOf("# HELP korvane_device_console_up Whether the device's web console answered HTTP in "
                                  "the last scan.\n# TYPE korvane_device_console_up gauge\n"
                                  + c.prometheus),
                  -1)
            << metrics.toStdString();
    }
}

TEST(ConsoleFormats, SayNothingOfConsolesUnlessAsked)
{
    const ScannedDevice scanned = device(answer(Kind::Refused));
    const std::vector<ScannedDevice> devices{scanned};
    EXPECT_FALSE(ndjsonLine(scanned).contains("console"));
    EXPECT_FALSE(jsonArray(devices).contains("console"));
    EXPECT_FALSE(csvTable(devices).contains("console"));
    EXPECT_FALSE(textTable(devices, false).contains("CONSOLE"));
    EXPECT_FALSE(textHeader(false).contains("CONSOLE"));
    EXPECT_FALSE(prometheusMetrics(devices, 1).contains("console"));
    EXPECT_TRUE(textHeader(false, true).endsWith("SUBNET   CONSOLE           VENDOR\n"))
        << "the console column between the subnet and the maker";
}

} // namespace
