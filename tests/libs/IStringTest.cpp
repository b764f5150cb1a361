#include "libs/IString.h"

#include <gtest/gtest.h>

#include <stdexcept>

using KeLibs::IString;

namespace {

struct SplitCase {
    const char* reason;
    QString s;
    QString mark;
    QStringList pieces;
};

TEST(IString, SplitDropsEmptyPiecesAndNeverOverlaps)
{
    const SplitCase cases[] = {
        {"empty text gives no piece", "", ".", {}},
        {"empty marker keeps the text whole", "abc", "", {"abc"}},
        {"absent marker keeps the text whole", "abc", ".", {"abc"}},
        {"markers at the end and side by side leave no empty piece", "a..b.", ".", {"a", "b"}},
        {"occurrences do not overlap", "aaa", "aa", {"a"}},
        {"comparison is case-sensitive", "xHREFy", "href", {"xHREFy"}},
        {"a marker at the start leaves no empty piece", ".0_Test.zip\">a.0_Test.zip\">b", ".0_Test.zip\">", {"a", "b"}},
        {"nothing but markers gives no piece", "...", ".", {}},
        {"code units, not letters: a lone surrogate half is text", QString(QChar(0xD800)) + ".x", ".",
         {QString(QChar(0xD800)), "x"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(IString::Split(c.s, c.mark), c.pieces);
    }
}

TEST(IString, PadEndIsTheLastPieceOrThrows)
{
    const struct {
        const char* reason;
        QString s;
        QString last;
    } cases[] = {
        {"last field of a version", "1.0.13", "13"},
        {"a trailing marker is skipped", "1.0.13.", "13"},
        {"no marker: the text itself", "13", "13"},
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
        const char* reason;
        QString s;
        QString x;
        QString rest;
    } cases[] = {
        {"first occurrence, not last", "ab=cd=ef", "=", "cd=ef"},
        {"empty marker is found at the start", "abc", "", "abc"},
        {"occurrence at the end leaves the empty text", "abc", "c", ""},
        {"marker of several characters", "x href=\"korvane_1.0.13", "href=\"korvane", "_1.0.13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString rest = IString::XToEnd(c.s, c.x);
        EXPECT_EQ(rest, c.rest);
        EXPECT_FALSE(rest.isNull());
    }
}

} // namespace
