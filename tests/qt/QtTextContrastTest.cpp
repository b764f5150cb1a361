#include "platform/qt/QtTextContrast.h"

#include "platform/qt/QtListView.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace korvane::platform;

namespace {

struct Rows {
    const char* why;
    QColor text, base, alternateBase, placeholder;
    bool placeholderKept; // PlaceholderText itself is readable on both rows
};

// Palettes as desktops ship them, and the corners the blend must handle.
const Rows Palettes[] = {
    {"light default: half-transparent black reads 4:1 on white", QColor("#000000"), QColor("#ffffff"),
     QColor("#f7f7f7"), QColor("#80000000"), false},
    {"dark desktop scheme: half-transparent white on the lighter alternate row", QColor("#ffffff"),
     QColor("#3d3d3d"), QColor("#5c5b5a"), QColor("#80ffffff"), false},
    {"dark with a placeholder that reads well on both rows", QColor("#f0f0f0"), QColor("#101010"),
     QColor("#181818"), QColor("#b0b0b0"), true},
    {"light with a dark opaque placeholder", QColor("#000000"), QColor("#ffffff"), QColor("#eeeeee"),
     QColor("#555555"), true},
    {"rows far apart in lightness", QColor("#000000"), QColor("#ffffff"), QColor("#c0c0c0"), QColor("#a0a0a0"),
     false},
};

QPalette paletteOf(const Rows& rows)
{
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Text, rows.text);
    palette.setColor(QPalette::Base, rows.base);
    palette.setColor(QPalette::AlternateBase, rows.alternateBase);
    palette.setColor(QPalette::PlaceholderText, rows.placeholder);
    return palette;
}

} // namespace

TEST(QtTextContrastTest, RatioFollowsTheWcagFormula)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9) << "symmetric";
    EXPECT_NEAR(contrastRatio(QColor("#777777"), QColor("#777777")), 1.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor("#767676"), Qt::white), 4.54, 0.01) << "the usual grey at the limit";
    EXPECT_NEAR(contrastRatio(QColor("#80000000"), Qt::white), contrastRatio(QColor("#7f7f7f"), Qt::white), 0.02)
        << "a translucent colour counts as drawn over the background";
}

TEST(QtTextContrastTest, SecondLinesStayReadableOnBothRowColours)
{
    for (const auto& rows : Palettes) {
        SCOPED_TRACE(rows.why);
        const QPalette palette = paletteOf(rows);
        const QColor secondary = secondaryTextColour(palette, QPalette::Active);
        const QColor faint = faintTextColour(palette, QPalette::Active);
        for (const QColor& row : {rows.base, rows.alternateBase}) {
            EXPECT_GE(contrastRatio(secondary, row), MinimumTextContrast) << row.name().toStdString();
            EXPECT_GE(contrastRatio(faint, row), MinimumTextContrast) << row.name().toStdString();
            EXPECT_LT(contrastRatio(secondary, row), contrastRatio(rows.text, row)) << "still dimmer than the name";
            EXPECT_LE(contrastRatio(faint, row), contrastRatio(secondary, row) + 1e-9) << "faint is the dimmest";
        }
        EXPECT_EQ(secondary == rows.placeholder, rows.placeholderKept);
        // Dimmer means: no further from the rows than needed.
        EXPECT_LT(std::min(contrastRatio(faint, rows.base), contrastRatio(faint, rows.alternateBase)),
                  MinimumTextContrast + 0.1);
    }
}

TEST(QtTextContrastTest, APaletteWithHardToReadTextGetsItsTextUndimmed)
{
    Rows rows{"", QColor("#888888"), QColor("#777777"), QColor("#7a7a7a"), QColor("#80888888"), false};
    const QPalette palette = paletteOf(rows);
    EXPECT_EQ(secondaryTextColour(palette, QPalette::Active), rows.text);
    EXPECT_EQ(faintTextColour(palette, QPalette::Active), rows.text);
}

// The colour the list actually paints: the strongest pixel of each row's
// second line (glyph stems are fully covered) reaches the contrast.
TEST(QtTextContrastTest, TheListPaintsTheAddressReadablyOnPlainAndAlternateRows)
{
    class Source final : public ItemsSource {
    public:
        std::size_t Count() const override { return 2; }
        ListItem ItemAt(std::size_t) const override { return {"tamble", "10.100.100.100"}; }
    } source;
    for (const auto& rows : Palettes) {
        SCOPED_TRACE(rows.why);
        QListView view;
        view.setAlternatingRowColors(true);
        view.setPalette(paletteOf(rows));
        view.setFrameShape(QFrame::NoFrame);
        view.resize(300, 200);
        QtListView list(view);
        list.SetItemsSource(&source);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const QColor background = row == 0 ? rows.base : rows.alternateBase;
            const QRect rect = view.visualRect(view.model()->index(row, 0));
            // The lower half of the row holds the address.
            double strongest = 1.0;
            for (int y = rect.center().y() + 2; y < rect.bottom(); ++y)
                for (int x = rect.left(); x < rect.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(image.pixelColor(QPoint(x, y) * scale), background));
            EXPECT_GE(strongest, MinimumTextContrast);
        }
    }
}
