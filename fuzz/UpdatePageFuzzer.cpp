// A response as the update check receives it: the first line is the
// Content-Type, the rest the body. It is decoded (charset, byte-order mark,
// U+FFFD for malformed bytes), then scanned for a newer build. The scan is
// checked against the same rule composed of the text helpers, which copies
// every piece, and every build it offers against the shape of a version.

#include "libs/IString.h"
#include "libs/PageText.h"
#include "ui/NewerBuild.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace {

const QString APPNAME = QStringLiteral("korvane");
const QString SEPARATOR = QStringLiteral(".0_Test.zip\">");

void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "update page fuzzer: %s\n", what);
    std::abort();
}

bool isBuildVersion(const QString& text)
{
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+){0,3}")));
    return text.size() <= korvane::ui::MAX_VERSION_LENGTH && shape.match(text).hasMatch();
}

// The rule, written with the text helpers and a copy of every piece.
std::optional<QString> referenceScan(const QString& page, std::uint16_t build)
{
    if (page.isEmpty())
        return std::nullopt;
    const QStringList pieces = KeLibs::IString::Split(page, SEPARATOR);
    if (pieces.size() < 2)
        return std::nullopt;
    const QString marker = QStringLiteral("href=\"") + APPNAME;
    for (const QString& piece : pieces) {
        if (!piece.contains(marker))
            continue;
        QString versioncode = KeLibs::IString::XToEnd(piece, marker);
        versioncode.remove(u'_');
        if (!isBuildVersion(versioncode))
            continue;
        bool number = false;
        const int last = KeLibs::IString::PadEnd(versioncode, QStringLiteral(".")).toInt(&number);
        if (number && last > build)
            return versioncode;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.first(newline);
    const QByteArray body = newline < 0 ? input : input.sliced(newline + 1);

    const std::optional<QString> text = KeLibs::decodePageText(contentType, body);
    if (!text) {
        check(!KeLibs::charsetOf(contentType).isEmpty(), "only a named charset can be unknown");
        return 0;
    }
    if (KeLibs::charsetOf(contentType).isEmpty() && body.startsWith("\xEF\xBB\xBF"))
        check(!text->startsWith(QChar(0xFEFF)) || body.sliced(3).startsWith("\xEF\xBB\xBF"),
              "a byte-order mark became text");

    for (const std::uint16_t build : {std::uint16_t(0), std::uint16_t(12), std::uint16_t(65535)}) {
        const std::optional<QString> found = korvane::ui::findNewerBuild(*text, APPNAME, build);
        const std::optional<QString> expected = referenceScan(*text, build);
        if (found != expected)
            std::fprintf(stderr, "build %d: scan %s, rule %s\n", build, qPrintable(found.value_or("none")),
                         qPrintable(expected.value_or("none")));
        check(found == expected, "the scan differs from the rule");
        if (!found)
            continue;
        check(isBuildVersion(*found), "an offered build is no build version");
        check(found->sliced(found->lastIndexOf(u'.') + 1).toLongLong() > build, "an offered build is not newer");
    }
    return 0;
}
