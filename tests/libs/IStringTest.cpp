#include "libs/IString.h"

#include <gtest/gtest.h>

#include <stdexcept>

using KeLibs::IString;

namespace {

struct SplitCase {
    QString s;
    QString mark;
    QStringList pieces;
    const char* reason;
};

TEST(IString, SplitDropsEmptyPiecesAndNeverOverlaps)
{
    const SplitCase cases[] = {
        {"", ".", {}, "empty text gives no piece"},
        {"abc", "", {"abc"}, "empty marker keeps the text whole"},
        {"abc", ".", {"abc"}, "absent marker keeps the text whole"},
        {"a..b.", ".", {"a", "b"}, "markers at the end and side by side leave no empty piece"},
        {"aaa", "aa", {"a"}, "occurrences do not overlap"},
        {"xHREFy", "href", {"xHREFy"}, "comparison is case-sensitive"},
        {".0_Test.zip\">a.0_Test.zip\">b", ".0_Test.zip\">", {"a", "b"}, "a marker at the start leaves no empty piece"},
        {"...", ".", {}, "nothing but markers gives no piece"},
        {QString(QChar(0xD800)) + ".x", ".",
         {QString(QChar(0xD800)), "x"}, "code units, not letters: a lone surrogate half is text"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(IString::Split(c.s, c.mark), c.pieces);
    }
}

TEST(IString, PadEndIsTheLastPieceOrThrows)
{
    const struct {
        QString s;
        QString last;
        const char* reason;
    } cases[] = {
        {"1.0.13", "13", "last field of a version"},
        {"1.0.13.", "13", "a trailing marker is skipped"},
        {"13", "13", "no marker: the text itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(IString::PadEnd(c.s, "."), c.last);
    }
    EXPECT_THROW(IString::PadEnd("", "."), std::out_of_range) << "empty text has no piece";
    EXPECT_THROW(IString::PadEnd("...", "."), std::out_of_range) << "only markers: no piece";
}

TEST(IString, XToEndStartsBehindTheFirstOccurrence)
{
    const struct {
        QString s;
        QString x;
        QString rest;
        const char* reason;
    } cases[] = {
        {"ab=cd=ef", "=", "cd=ef", "first occurrence, not last"},
        {"abc", "", "abc", "empty marker is found at the start"},
        {"abc", "c", "", "occurrence at the end leaves the empty text"},
        {"x href=\"korvane_1.0.13", "href=\"korvane", "_1.0.13", "marker of several characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString rest = IString::XToEnd(c.s, c.x);
        EXPECT_EQ(rest, c.rest);
        EXPECT_FALSE(rest.isNull());
    }
}

} // namespace
