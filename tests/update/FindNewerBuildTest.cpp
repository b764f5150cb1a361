#include "ui/UpdateCheck.h"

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
        const char* reason;
        QString page;
        std::uint16_t build;
        std::optional<QString> versioncode;
    } cases[] = {
        {"newer build offered", page({"korvane_1.0.13.0_Test.zip"}), 12, "1.0.13"},
        {"equal build is not newer", page({"korvane_1.0.13.0_Test.zip", "korvane_1.0.12.0_Test.zip"}), 13,
         std::nullopt},
        {"first newer in page order, not the highest", page({"korvane_1.0.13.0_Test.zip", "korvane_1.0.14.0_Test.zip"}),
         12, "1.0.13"},
        {"older builds before the newer one are passed over",
         page({"korvane_1.0.11.0_Test.zip", "korvane_1.0.12.0_Test.zip", "korvane_1.0.14.0_Test.zip"}), 12,
         "1.0.14"},
        {"major ignored: 5 is not above 9", page({"korvane_2.0.5.0_Test.zip"}), 9, std::nullopt},
        {"major ignored: 10 is above 9", page({"korvane_1.0.10.0_Test.zip"}), 9, "1.0.10"},
        {"attribute name in capitals is not a link", "<A HREF=\"korvane_1.0.13.0_Test.zip\">x</A>", 12,
         std::nullopt},
        {"a path before the file name is not a link", page({"/w10/korvane/korvane_1.0.13.0_Test.zip"}), 12,
         std::nullopt},
        {"another package is skipped", page({"other_1.0.13.0_Test.zip"}), 12, std::nullopt},
        {"another package's build does not hide ours",
         page({"other_1.0.99.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12, "1.0.13"},
        {"a name that begins with the package name is taken", page({"korvaneLite_1.0.13.0_Test.zip"}), 12,
         "Lite1.0.13"},
        {"no build separator", page({"korvane_1.0.13.zip"}), 12, std::nullopt},
        {"a link that ends the page leaves one piece: no build listed",
         "<a href=\"korvane_1.0.13.0_Test.zip\">", 12, std::nullopt},
        {"empty page", "", 0, std::nullopt},
        {"every underscore is removed", page({"korvane__1_.0.1_3.0_Test.zip"}), 12, "1.0.13"},
        {"first marker in a piece counts", "href=\"korvane_x href=\"korvane_1.0.13.0_Test.zip\"></a>", 12,
         "x href=\"korvane1.0.13"},
        {"lower case marker beside a capital one", "<A HREF=\"korvane_1.0.99.0_Test.zip\">" + link("korvane_1.0.13.0_Test.zip"),
         12, "1.0.13"},
        // Cases the last field decides.
        {"empty version text: skipped", page({"korvane.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12, "1.0.13"},
        {"only field separators: skipped", page({"korvane_....0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13"},
        {"last field not a number: skipped", page({"korvane_1.0.x1.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13"},
        {"last field with digits after a letter: skipped", page({"korvane_1.0.13b.0_Test.zip"}), 12, std::nullopt},
        {"largest 32-bit number is a number", page({"korvane_1.0.2147483647.0_Test.zip"}), 65535,
         "1.0.2147483647"},
        {"beyond 32 bits: skipped", page({"korvane_1.0.2147483648.0_Test.zip", "korvane_1.0.13.0_Test.zip"}), 12,
         "1.0.13"},
        {"far beyond 64 bits: skipped", page({"korvane_1.0.99999999999999999999999.0_Test.zip"}), 0, std::nullopt},
        {"plus sign", page({"korvane_1.0.+13.0_Test.zip"}), 12, "1.0.+13"},
        {"minus sign is never newer", page({"korvane_1.0.-13.0_Test.zip"}), 0, std::nullopt},
        {"two signs: skipped", page({"korvane_1.0.+-13.0_Test.zip"}), 0, std::nullopt},
        {"sign alone: skipped", page({"korvane_1.0.+.0_Test.zip"}), 0, std::nullopt},
        {"leading zeros", page({"korvane_1.0.0013.0_Test.zip"}), 12, "1.0.0013"},
        {"white space around the number", page({"korvane_1.0. 13\t.0_Test.zip"}), 12, "1.0. 13\t"},
        {"white space inside the number: skipped", page({"korvane_1.0.1 3.0_Test.zip"}), 0, std::nullopt},
        {"white space alone: skipped", page({"korvane_1.0. .0_Test.zip"}), 0, std::nullopt},
        {"non-ASCII digits are not digits", page({QString::fromUtf8("korvane_1.0.١٣.0_Test.zip")}), 0, std::nullopt},
        {"no-break space is not white space here", page({QString::fromUtf8("korvane_1.0.\u00A013.0_Test.zip")}), 0,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(korvane::ui::findNewerBuild(c.page, QStringLiteral("korvane"), c.build), c.versioncode);
    }
}

} // namespace
