#include "libs/PageText.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace {

// "Cập nhật" as windows-1258 writes it: â followed by a combining dot below.
const QByteArray VIETNAMESE_1258("C\xE2\xF2p nh\xE2\xF2t");
const QString VIETNAMESE = QString::fromUtf8("Cập nhật");

TEST(PageText, CharsetNamedElseByteOrderMarkElseUtf8)
{
    const struct {
        QByteArray contentType;
        QByteArray body;
        std::optional<QString> text;
        const char* reason;
    } cases[] = {
        {"text/html", "Cập nhật", VIETNAMESE, "no charset: UTF-8"},
        {"", "Cập nhật", VIETNAMESE, "no Content-Type at all: UTF-8"},
        {"text/html", "a\xFF" "b", QString::fromUtf8("a\xEF\xBF\xBD" "b"), "malformed UTF-8 becomes U+FFFD"},
        {"text/html", "\xEF\xBB\xBF" "abc", "abc", "UTF-8 byte-order mark is not text"},
        {"text/html", QByteArray("\xFF\xFE" "a\0b\0", 6), "ab", "UTF-16LE byte-order mark picks the charset"},
        {"", QByteArray("\xFE\xFF\0a\0b", 6), "ab", "UTF-16BE byte-order mark picks the charset"},
        {"text/html; charset=ISO-8859-1", "\xD2\xE0", QString::fromUtf8("Òà"), "ISO-8859-1 by its registry name"},
        {"text/html;charset=latin1", "\xD2\xE0", QString::fromUtf8("Òà"), "ISO-8859-1 by an alias"},
        {"text/html; CharSet=\"iso-8859-1\"",
         "\xD2", QString::fromUtf8("Ò"), "charset name is case-insensitive, quoted, parameter name too"},
        {"text/html; q=\"a;b\"; charset=ISO-8859-1", "\xD2",
         QString::fromUtf8("Ò"), "charset after another parameter"},
        {"text/html; charset=ISO-8859-1", "\xEF\xBB\xBF",
         QString::fromUtf8("ï»¿"), "named charset wins over a byte-order mark"},
        {"text/html; charset=utf-8", "\xEF\xBB\xBF" "a", "a", "UTF-8 named: its byte-order mark is still not text"},
        {"text/html; charset=utf-8", "", "", "empty body is the empty text"},
        {"text/html; charset=x-no-such-charset", "abc", std::nullopt, "unknown charset fails"},
        {"text/html; charset=ISO-8859-1//TRANSLIT", "abc",
         std::nullopt, "converter suffixes are not charset names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(KeLibs::decodePageText(c.contentType, c.body), c.text);
    }
}

TEST(PageText, Windows1258KeepsVietnameseWhole)
{
    const std::optional<QString> text = KeLibs::decodePageText("text/html; charset=windows-1258", VIETNAMESE_1258);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->normalized(QString::NormalizationForm_C), VIETNAMESE);
}

} // namespace
