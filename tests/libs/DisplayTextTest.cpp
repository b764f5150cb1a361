#include "libs/DisplayText.h"

#include <gtest/gtest.h>

using KeLibs::displayText;
using KeLibs::DisplayTextLimit;

namespace {

QString repeated(const QString& piece, qsizetype times)
{
    return piece.repeated(times);
}

} // namespace

TEST(DisplayText, DropsWhatHidesOrReordersTextAndKeepsTheRest)
{
    struct Case {
        const char* why;
        QString raw;
        QString shown;
    };
    const Case cases[] = {
        {"the NUL a device name ends with", QStringLiteral("tamble") + QChar(0), "tamble"},
        {"NULs inside", QString::fromUtf16(u"ta\u0000mb\u0000le", 9), "tamble"},
        {"line breaks stay on one line", "ruskel\nHall\r\n", "ruskel Hall  "},
        {"tab and the Unicode line separator", QString::fromUtf16(u"a\tb\u2028c"), "a b c"},
        {"other C0 and C1 controls", QString::fromUtf16(u"\u0007a\u001Bb\u009Bc\u007F"), "abc"},
        {"a right-to-left override turning a name around", QString::fromUtf16(u"tamble\u202ERTL"), "tambleRTL"},
        {"an override hiding a file name's end", QString::fromUtf16(u"tamble<\u202Eabc.exe>"), "tamble<abc.exe>"},
        {"every embedding, override and their pop", QString::fromUtf16(u"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef"),
         "abcdef"},
        {"every isolate and its pop", QString::fromUtf16(u"a\u2066b\u2067c\u2068d\u2069e"), "abcde"},
        {"the three marks", QString::fromUtf16(u"a\u200Eb\u200Fc\u061Cd"), "abcd"},
        {"neighbours of the bidi controls are kept (ZWJ, word joiner, Arabic letters)",
         QString::fromUtf16(u"a\u200Db\u2060c\u0645"), QString::fromUtf16(u"a\u200Db\u2060c\u0645")},
        {"Vietnamese, markup and entities are kept as they are", QString::fromUtf16(u"Phòng <b>họp</b> &amp;"),
         QString::fromUtf16(u"Phòng <b>họp</b> &amp;")},
        {"the replacement character of undecodable bytes is kept", QString::fromUtf8("a\xff" "b"),
         QString::fromUtf16(u"a\uFFFDb")},
        {"empty", "", ""},
        {"exactly at the limit: whole", repeated("x", DisplayTextLimit), repeated("x", DisplayTextLimit)},
        {"one beyond the limit: cut with an ellipsis", repeated("x", DisplayTextLimit + 1),
         repeated("x", DisplayTextLimit - 1) + QChar(0x2026)},
        {"the limit counts what is shown, not what was dropped",
         repeated(QString::fromUtf16(u"x\u202E"), DisplayTextLimit), repeated("x", DisplayTextLimit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(displayText(c.raw), c.shown);
    }
}

TEST(DisplayText, CutsALongTextBetweenCharactersNeverInsideOne)
{
    // A character outside the BMP is two code units; the cut must not split one.
    const QString smile = QString::fromUtf16(u"\U0001F600");
    const QString shown = displayText("x" + repeated(smile, DisplayTextLimit));
    ASSERT_LE(shown.size(), DisplayTextLimit);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    const QString kept = shown.chopped(1);
    EXPECT_FALSE(kept.back().isHighSurrogate()) << "half a character before the ellipsis";
    EXPECT_EQ(kept, "x" + repeated(smile, (kept.size() - 1) / 2));
}

TEST(DisplayText, ADatagramSizedNameIsBounded)
{
    const QString shown = displayText(QStringLiteral("tamble") + repeated("A", 60 * 1024));
    EXPECT_EQ(shown.size(), DisplayTextLimit);
    EXPECT_TRUE(shown.startsWith("tambleAAA"));
}
