#include "libs/SpreadsheetText.h"

#include <gtest/gtest.h>

using KeLibs::spreadsheetText;

TEST(SpreadsheetText, QuotesWhatASpreadsheetWouldEvaluateAndKeepsTheRestExact)
{
    struct Case {
        QString text;
        QString cell;
        const char* reason;
    };
    const Case cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("'=HYPERLINK(\"http://x\")"), "a formula"},
        {QStringLiteral("+1"), QStringLiteral("'+1"), "plus starts a formula"},
        {QStringLiteral("-2+3+cmd|' /C calc'!A0"), QStringLiteral("'-2+3+cmd|' /C calc'!A0"), "minus starts one too"},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)"), "at sign: a function in some spreadsheets"},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1"), "a leading tab is kept, behind the quote"},
        {QStringLiteral("\r=1"), QStringLiteral("'\r=1"), "a leading carriage return"},
        {QStringLiteral("=="), QStringLiteral("'=="), "only one quote, however many follow"},
        {QStringLiteral("'=1"), QStringLiteral("'=1"), "a quote already first: nothing to evaluate"},
        {QStringLiteral("tamble<=x>"), QStringLiteral("tamble<=x>"), "a formula sign inside is harmless"},
        {QStringLiteral(" =1"), QStringLiteral(" =1"), "a leading space is text already"},
        {QStringLiteral("Phòng khách"), QStringLiteral("Phòng khách"), "plain text as it is"},
        {QString(), QString(), "empty"},
        {QStringLiteral("10.1.0.1"), QStringLiteral("10.1.0.1"), "an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(spreadsheetText(c.text), c.cell);
    }
}
