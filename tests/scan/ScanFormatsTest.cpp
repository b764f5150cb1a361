// The output formats: quoting and escaping of what devices send as names.

#include "services/formats/ScanFormats.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using namespace korvane::scan;

namespace {

const QChar NUL(0);

ScannedDevice device(QString name, QString realName = QStringLiteral("tamble"))
{
    return {QStringLiteral("10.1.0.1"), std::move(name), std::move(realName), QStringLiteral("tamble"),
            QStringLiteral("eth0"), 12, std::nullopt, QStringLiteral("00:1a:2b:3c:4d:5e"), QStringLiteral("Maker, Inc"),
            QStringLiteral("local")};
}

struct EscapeCase {
    QString text;
    QByteArray csv;
    QByteArray prometheus;
    const char* reason;
};

class FieldEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(FieldEscaping, CsvAndPrometheusAndJsonAgree)
{
    const EscapeCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(csvField(c.text), c.csv);
    EXPECT_EQ(prometheusLabelValue(c.text), c.prometheus);

    // JSON reads back as the printable text, whatever the escaping.
    const auto parsed = QJsonDocument::fromJson(ndjsonLine(device(c.text)));
    ASSERT_TRUE(parsed.isObject());
    EXPECT_EQ(parsed.object().value(QStringLiteral("name")).toString(), printable(c.text));
    EXPECT_TRUE(ndjsonLine(device(c.text)).endsWith("}\n"));
    EXPECT_EQ(ndjsonLine(device(c.text)).count('\n'), 1) << "one object a line";
}

INSTANTIATE_TEST_SUITE_P(
    Names, FieldEscaping,
    ::testing::Values(
        EscapeCase{QStringLiteral("Hall"), "Hall", "Hall", "plain text stays as it is"},
        EscapeCase{QString(), "", "", "empty"},
        EscapeCase{QStringLiteral("Hall, east"), "\"Hall, east\"", "Hall, east", "comma: quoted in csv"},
        EscapeCase{QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\"", "say \\\"hi\\\"",
                   "quotes: doubled in csv, backslashed in labels"},
        EscapeCase{QStringLiteral("\""), "\"\"\"\"", "\\\"", "a lone quote"},
        EscapeCase{QStringLiteral("C:\\dir\\"), "C:\\dir\\", "C:\\\\dir\\\\", "backslashes: doubled in labels only"},
        EscapeCase{QStringLiteral("two\nlines"), "two lines", "two lines",
                   "line feed becomes a space: no record spans two lines"},
        EscapeCase{QStringLiteral("a\r\nb\tc"), "a  b c", "a  b c", "CR, LF and tab too"},
        EscapeCase{QStringLiteral("Phòng khách"), "Phòng khách", "Phòng khách", "non-ASCII passes as UTF-8"},
        EscapeCase{QStringLiteral("tamble") + NUL, "tamble", "tamble", "the reply's closing NUL is not printed"},
        EscapeCase{QStringLiteral("\x1b[31mred"), "[31mred", "[31mred", "escape sequences cannot reach a terminal"},
        EscapeCase{QString::fromUtf8("\u202Eevil\u2066x\u2069"), "evil" "x", "evil" "x",
                   "bidi overrides and isolates dropped"},
        EscapeCase{QString::fromUtf8("a\u0001b\u007F"), "ab", "ab", "other C0 controls and DEL dropped"},
        EscapeCase{QString::fromUtf8("\"a,b\"\n\\"), "\"\"\"a,b\"\" \\\"", "\\\"a,b\\\" \\\\", "everything at once"},
        EscapeCase{QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\"",
                   "=HYPERLINK(\\\"http://x\\\")", "a formula: quoted for spreadsheets in csv only"},
        EscapeCase{QStringLiteral("+1"), "'+1", "+1", "plus starts a formula"},
        EscapeCase{QStringLiteral("-1"), "'-1", "-1", "minus starts a formula"},
        EscapeCase{QStringLiteral("@SUM(A1)"), "'@SUM(A1)", "@SUM(A1)", "at sign starts a function"},
        EscapeCase{QString::fromUtf8("\u0001=1"), "'=1", "=1", "a dropped control does not uncover a formula"},
        EscapeCase{QString::fromUtf8("\u202E=1"), "'=1", "=1", "nor does a dropped bidi control"},
        EscapeCase{QStringLiteral("\t=1"), " =1", " =1", "a leading tab shows as a space, which is text"},
        EscapeCase{QStringLiteral("Hall=1+2"), "Hall=1+2", "Hall=1+2", "formula signs after the start are text"},
        EscapeCase{QStringLiteral("a;=1"), "\"a;=1\"", "a;=1",
                   "semicolon quoted: where it separates cells, =1 would start a cell"},
        EscapeCase{QString(2000, QLatin1Char('x')), QByteArray(1023, 'x') + "…", QByteArray(1023, 'x') + "…",
                   "a name of a whole datagram is cut as the window cuts it"}));

TEST(ScanFormats, NdjsonLineHoldsEveryFieldAndNullForNoModel)
{
    ScannedDevice bare{QStringLiteral("10.2.0.1"), QString(), QStringLiteral("<x>") + NUL, std::nullopt,
                       QStringLiteral("eth1"), 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(ndjsonLine(bare),
              "{\"address\":\"10.2.0.1\",\"elapsedMs\":7,\"interface\":\"eth1\",\"mac\":null,\"model\":null,"
              "\"name\":\"\",\"realName\":\"<x>\",\"subnet\":null,\"vendor\":null}\n");
    EXPECT_EQ(ndjsonLine(device(QStringLiteral("Hall"))),
              "{\"address\":\"10.1.0.1\",\"elapsedMs\":12,\"interface\":\"eth0\",\"mac\":\"00:1a:2b:3c:4d:5e\","
              "\"model\":\"tamble\",\"name\":\"Hall\",\"realName\":\"tamble\",\"subnet\":\"local\","
              "\"vendor\":\"Maker, Inc\"}\n");
}

TEST(ScanFormats, JsonArrayIsOneDocumentInOrder)
{
    const std::vector<ScannedDevice> devices{device(QStringLiteral("A")), device(QStringLiteral("B"))};
    const auto parsed = QJsonDocument::fromJson(jsonArray(devices));
    ASSERT_TRUE(parsed.isArray());
    ASSERT_EQ(parsed.array().size(), 2);
    EXPECT_EQ(parsed.array()[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("B"));
    EXPECT_EQ(jsonArray({}).trimmed(), "[\n]") << "no device is still an array";
}

TEST(ScanFormats, CsvHasHeaderAndCrLfAndEmptyModelAndNoFormula)
{
    ScannedDevice bare{QStringLiteral("10.2.0.1"), QString(), QStringLiteral("x,y"), std::nullopt, QStringLiteral("eth1"),
                       7, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("foreign")};
    // A name from `tamble<=HYPERLINK("http://x")>`, and one listed by --all.
    ScannedDevice formulas{QStringLiteral("10.2.0.2"), QStringLiteral("=HYPERLINK(\"http://x\")"),
                           QStringLiteral("-x"), std::nullopt, QStringLiteral("eth1"), 8, std::nullopt, std::nullopt,
                           QStringLiteral("=cmd"), std::nullopt};
    const std::vector<ScannedDevice> devices{device(QStringLiteral("Hall")), bare, formulas};
    EXPECT_EQ(csvTable(devices), "address,name,realName,model,interface,elapsedMs,mac,vendor,subnet\r\n"
                                 "10.1.0.1,Hall,tamble,tamble,eth0,12,00:1a:2b:3c:4d:5e,\"Maker, Inc\",local\r\n"
                                 "10.2.0.1,,\"x,y\",,eth1,7,,,foreign\r\n"
                                 "10.2.0.2,\"'=HYPERLINK(\"\"http://x\"\")\",'-x,,eth1,8,,'=cmd,\r\n");
}

TEST(ScanFormats, TextTableAlignsByCharactersNotBytes)
{
    const std::vector<ScannedDevice> devices{
        {QStringLiteral("10.1.0.1"), QStringLiteral("Phòng khách"), QStringLiteral("vispen"), QStringLiteral("vispen"),
         QStringLiteral("eth0"), 1, std::nullopt, QStringLiteral("00:1a:2b:3c:4d:5e"), QStringLiteral("Công ty Đèn"),
         QStringLiteral("local")},
        {QStringLiteral("10.1.0.22"), QStringLiteral("Bếp"), QStringLiteral("tamble-long-name"),
         QStringLiteral("tamble"), QStringLiteral("eth1"), 2, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("foreign")},
        {QStringLiteral("10.1.0.3"), QString(), QStringLiteral("odd"), std::nullopt, QStringLiteral("eth0"), 3, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(textTable(devices, false),
              QStringLiteral("ADDRESS    NAME         DEVICE NAME       MODEL   INTERFACE  MAC                SUBNET   VENDOR\n"
                             "10.1.0.1   Phòng khách  vispen            vispen  eth0       00:1a:2b:3c:4d:5e  local    Công ty Đèn\n"
                             "10.1.0.22  Bếp          tamble-long-name  tamble  eth1                          foreign\n"
                             "10.1.0.3                odd                       eth0\n")
                  .toUtf8());
    EXPECT_TRUE(textTable(devices, true).startsWith("\x1b[1mADDRESS")) << "bold header on a terminal";
    EXPECT_TRUE(textTable({}, false).isEmpty()) << "nothing to show, nothing printed";
}

TEST(ScanFormats, TextTableCountsCombiningMarksAsOneCharacter)
{
    // "Phòng" with a combining grave accent is five characters wide, not six.
    const QString decomposed = QString::fromUtf8("Pho\u0300ng");
    const std::vector<ScannedDevice> devices{device(decomposed), device(QStringLiteral("Hallway"))};
    const QList<QByteArray> lines = textTable(devices, false).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(QString::fromUtf8(lines[1]).indexOf(QStringLiteral("tamble")),
              QString::fromUtf8(lines[2]).indexOf(QStringLiteral("tamble")) + 1);
}

TEST(ScanFormats, PrometheusExposition)
{
    ScannedDevice bare{QStringLiteral("10.2.0.1"), QString(), QStringLiteral("a\"b"), std::nullopt,
                       QStringLiteral("eth\\1\""), 7, std::nullopt, std::nullopt, std::nullopt};
    const std::vector<ScannedDevice> devices{device(QStringLiteral("Hall")), bare};
    EXPECT_EQ(prometheusMetrics(devices, 3.0041),
              "# HELP korvane_device_info A device that answered the last scan.\n"
              "# TYPE korvane_device_info gauge\n"
              "korvane_device_info{address=\"10.1.0.1\",interface=\"eth0\",mac=\"00:1a:2b:3c:4d:5e\",model=\"tamble\","
              "name=\"Hall\",real_name=\"tamble\"} 1\n"
              "korvane_device_info{address=\"10.2.0.1\",interface=\"eth\\\\1\\\"\",mac=\"\",model=\"\",name=\"\","
              "real_name=\"a\\\"b\"} 1\n"
              "# HELP korvane_scan_devices Devices that answered the last scan.\n"
              "# TYPE korvane_scan_devices gauge\n"
              "korvane_scan_devices 2\n"
              "# HELP korvane_scan_duration_seconds How long the last scan listened for answers.\n"
              "# TYPE korvane_scan_duration_seconds gauge\n"
              "korvane_scan_duration_seconds 3.004\n");
}

} // namespace

namespace {

// Seen first on 2026-12-20 08:00:00.250 UTC, last on 2026-12-25 17:30:00 UTC.
ScannedDevice remembered(QString note)
{
    ScannedDevice known = device(QStringLiteral("Hall"));
    known.history = RememberedDevice{true, false, 1797753600250, 1798219800000, std::move(note)};
    return known;
}

ScannedDevice newToTheHistory()
{
    ScannedDevice fresh = device(QStringLiteral("Kho"));
    fresh.history = RememberedDevice{};
    return fresh;
}

} // namespace

TEST(ScanFormats, HistoryFieldsInJsonAreNullForANewDevice)
{
    const auto known = QJsonDocument::fromJson(ndjsonLine(remembered(QStringLiteral("tủ điện\ntầng 2")))).object();
    EXPECT_EQ(known.value(QStringLiteral("firstSeen")).toString(), "2026-12-20T08:00:00.250Z");
    EXPECT_EQ(known.value(QStringLiteral("lastSeen")).toString(), "2026-12-25T17:30:00.000Z");
    EXPECT_EQ(known.value(QStringLiteral("note")).toString(), QStringLiteral("tủ điện tầng 2")) << "on one line";
    EXPECT_EQ(known.value(QStringLiteral("new")), QJsonValue(false));

    const auto fresh = QJsonDocument::fromJson(ndjsonLine(newToTheHistory())).object();
    for (const char* field : {"firstSeen", "lastSeen", "note"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(fresh.value(QLatin1String(field)).isNull());
    }
    EXPECT_EQ(fresh.value(QStringLiteral("new")), QJsonValue(true));
    EXPECT_FALSE(QJsonDocument::fromJson(ndjsonLine(device(QStringLiteral("Hall")))).object().contains(
        QStringLiteral("new")))
        << "nothing without --history";
}

TEST(ScanFormats, HistoryFieldsInCsvAreSafeFromFormulas)
{
    const std::vector<ScannedDevice> devices{remembered(QStringLiteral("=HYPERLINK(\"http://x\")")), newToTheHistory()};
    const QByteArray table = csvTable(devices, false, true);
    const QList<QByteArray> lines = table.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(",subnet,firstSeen,lastSeen,note,new\r")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(",2026-12-20T08:00:00.250Z,2026-12-25T17:30:00.000Z,"
                                  "\"'=HYPERLINK(\"\"http://x\"\")\",false\r"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",,,,true\r")) << lines[2].toStdString();
    EXPECT_FALSE(csvTable(devices).contains("firstSeen")) << "nothing without --history";
}

TEST(ScanFormats, HistoryColumnsInTextComeBeforeTheConsoleAndTheNoteLast)
{
    const std::vector<ScannedDevice> devices{remembered(QStringLiteral("tủ điện")), newToTheHistory()};
    const QList<QByteArray> lines = textTable(devices, false, false, true).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("SUBNET  FIRST SEEN                LAST SEEN                 NEW  VENDOR"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("NOTE")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("2026-12-20T08:00:00.250Z  2026-12-25T17:30:00.000Z       Maker, Inc  tủ điện"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("new  Maker, Inc")) << lines[2].toStdString();
    EXPECT_TRUE(textHeader(false, true, true).contains("NEW  CONSOLE           VENDOR                    NOTE"))
        << textHeader(false, true, true).toStdString();
    EXPECT_FALSE(textHeader(false).contains("NEW")) << "nothing without --history";
}
