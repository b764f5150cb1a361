#include "ui/NewerBuild.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QString link(const QString& target)
{
    return QStringLiteral("<a href=\"") + target + QStringLiteral("\">") + target + QStringLiteral("</a>\n");
}

QString page(std::initializer_list<QString> targets)
{
    QString text = QStringLiteral("<html><body><h1>Index of /w10/korvane/</h1>\n");
    for (const QString& target : targets)
        text += link(target);
    return text + QStringLiteral("</body></html>\n");
}

TEST(FindNewerBuild, FirstNewerBuildOfThisPackageInPageOrder)
{
    const struct {
        QString page;
        std::uint16_t build;
        std::optional<QString> versioncode;
        const char* reason;
    } cases[] = {
        {page({"korvane_1.0.13.0_Test.zip"}), 12, "1.0.13", "newer build offered"},
        {page({"korvane_1.0.13.0_Test.zip", "korvane_1.0.12.0_Test.zip"}), 13,
         std::nullopt, "equal build is not newer"},
        {page({"korvane_1.0.13.0_Test.zip", "korvane_1.0.14.0_Test.zip"}),
         12, "1.0.13", "first newer in page order, not the highest"},
        {page({"korvane_1.0.11.0_Test.zip", "korvane_1.0.12.0_Test.zip", "korvane_1.0.14.0_Test.zip"}), 12,
         "1.0.14", "older builds before the newer one are passed over"},
        {page({"korvane_2.0.5.0_Test.zip"}), 9, std::nullopt, "major ignored: 5 is not above 9"},
        {page({"korvane_1.0.10.0_Test.zip"}), 9, "1.0.10", "major ignored: 10 is above 9"},
        {"<A HREF=\"korvane_1.0.13.0_Test.zip\">x</A>", 12,
         std::nullopt, "attribute name in capitals is not a link"},
        {page({"/w10/korvane/korvane_1.0.13.0_Test.zip"}), 12,
         std::nullopt, "a path before the file name is not a link"},
        {page({"other_1.0.13.0_Test.zip"}), 12, std::nullopt, "another package is skipped"},
        {page({"other_1.0.99.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12, "1.0.13",
         "another package's build does not hide ours"},
        // Once offered as «Lite1.0.13», with a download address that cannot exist.
        {page({"korvaneLite_1.0.13.0_Test.zip"}), 12,
         std::nullopt, "a name that only begins with ours is another package"},
        {page({"korvane-tools_1.0.4.1501.0_Test.zip"}), 12, std::nullopt,
         "another package named after ours yields no «-tools1.0.4.1501»"},
        {page({"korvane-tools_1.0.4.1501.0_Test.zip", "korvaneLite_1.0.99.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13", "another package named after ours does not hide ours"},
        {page({"korvane_1.0.13.zip"}), 12, std::nullopt, "no build separator"},
        {"<a href=\"korvane_1.0.13.0_Test.zip\">", 12, std::nullopt,
         "a link that ends the page leaves one piece: no build listed"},
        {"", 0, std::nullopt, "empty page"},
        {page({"korvane__1_.0.1_3.0_Test.zip"}), 12, "1.0.13", "every underscore is removed"},
        {"href=\"korvane_x href=\"korvane_1.0.13.0_Test.zip\"></a>", 12, std::nullopt,
         "first marker in a piece counts, and what follows it is no version"},
        {"<A HREF=\"korvane_1.0.99.0_Test.zip\">" + link("korvane_1.0.13.0_Test.zip"),
         12, "1.0.13", "lower case marker beside a capital one"},
        // Cases the last field decides.
        {page({"korvane.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12, "1.0.13", "empty version text: skipped"},
        {page({"korvane_....0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13", "only field separators: skipped"},
        {page({"korvane_1.0.x1.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13", "last field not a number: skipped"},
        {page({"korvane_1.0.13b.0_Test.zip"}), 12, std::nullopt, "last field with digits after a letter: skipped"},
        {page({"korvane_1.0.2147483647.0_Test.zip"}), 65535,
         "1.0.2147483647", "largest 32-bit number is a number"},
        {page({"korvane_1.0.2147483648.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13", "beyond 32 bits: skipped"},
        {page({"korvane_1.0.99999999999999999999999.0_Test.zip"}), 0, std::nullopt, "far beyond 64 bits: skipped"},
        {page({"korvane_1.0.+13.0_Test.zip"}), 12, std::nullopt, "plus sign is no digit"},
        {page({"korvane_1.0.-13.0_Test.zip"}), 0, std::nullopt, "minus sign is never newer"},
        {page({"korvane_1.0.+-13.0_Test.zip"}), 0, std::nullopt, "two signs: skipped"},
        {page({"korvane_1.0.+.0_Test.zip"}), 0, std::nullopt, "sign alone: skipped"},
        {page({"korvane_1.0.0013.0_Test.zip"}), 12, "1.0.0013", "leading zeros"},
        {page({"korvane_1.0. 13\t.0_Test.zip"}), 12, std::nullopt, "white space around the number is no digit"},
        {page({"korvane_1.0.1 3.0_Test.zip"}), 0, std::nullopt, "white space inside the number: skipped"},
        {page({"korvane_1.0. .0_Test.zip"}), 0, std::nullopt, "white space alone: skipped"},
        {page({QString::fromUtf8("korvane_1.0.١٣.0_Test.zip")}), 0, std::nullopt, "non-ASCII digits are not digits"},
        {page({QString::fromUtf8("korvane_1.0.\u00A013.0_Test.zip")}), 0,
         std::nullopt, "no-break space is not white space here"},
        // The shape of a version: one to four decimal numbers, at most 64 characters.
        {page({"korvane_13.0_Test.zip"}), 12, "13", "one field"},
        {page({"korvane_1.0.13.7.0_Test.zip"}), 6, "1.0.13.7", "four fields"},
        {page({"korvane_1.0.13.7.5.0_Test.zip", "korvane_1.0.14.0_Test.zip"}), 4, "1.0.14", "five fields: skipped"},
        {page({"korvane_1..13.0_Test.zip"}), 12, std::nullopt, "empty field: skipped"},
        {page({"korvane_.1.0.13.0_Test.zip"}), 12, std::nullopt, "leading dot: skipped"},
        {page({"korvane_1.0.13..0_Test.zip"}), 12, std::nullopt, "trailing dot: skipped"},
        {page({"korvane_" + QString(59, u'0') + ".0.13.0_Test.zip"}), 12, QString(59, u'0') + ".0.13", "64 characters"},
        {page({"korvane_" + QString(60, u'0') + ".0.13.0_Test.zip"}), 12, std::nullopt, "65 characters: skipped"},
        {page({"korvane_" + QString(1000, u'_') + "1.0.13.0_Test.zip"}),
         12, "1.0.13", "underscores do not count towards the length"},
        {page({"korvane_1.0." + QString(1 << 20, u'1') + ".0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12, "1.0.13",
         "a 1 MB version text is skipped and the newer build after it offered"},
        {"<a href=\"korvane_1.0.13.0_Test.zip\">a</a> <a href=\"x.0_Test.zip\">",
         12, "1.0.13", "newer build in the first of two pieces"},
        {".0_Test.zip\">.0_Test.zip\">", 12, std::nullopt, "separators alone leave no piece"},
        {".0_Test.zip\"><a href=\"korvane_1.0.13.0_Test.zip\">.0_Test.zip\">", 12, std::nullopt,
         "one piece between empty ones is still one piece"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(korvane::ui::findNewerBuild(c.page, QStringLiteral("korvane"), c.build), c.versioncode);
    }
}

} // namespace
