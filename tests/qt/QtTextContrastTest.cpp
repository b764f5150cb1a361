#include "platform/qt/QtTextContrast.h"

#include "platform/qt/QtFocusRingStyle.h"
#include "platform/qt/QtListView.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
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

namespace {

// Every role in QPalette's order, as a desktop palette file lists them.
QPalette paletteFrom(const std::vector<const char*>& colours)
{
    QPalette palette;
    for (std::size_t role = 0; role < colours.size(); ++role)
        palette.setColor(static_cast<QPalette::ColorRole>(role), QColor(colours[role]));
    return palette;
}

struct DesktopPalette {
    const char* why;
    QPalette palette;
};

std::vector<DesktopPalette> desktopPalettes()
{
    return {
        {"light: the style's own", std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")))->standardPalette()},
        // qt6ct's darker.conf, whose Highlight reads 1.8:1 against its window.
        {"dark: qt6ct's darker",
         paletteFrom({"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff", "#ffffff",
                      "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9", "#0986d3", "#a70b06",
                      "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#80ffffff"})},
    };
}

} // namespace

TEST(QtFocusRingTest, TheRingColourStandsOutFromWhatSurroundsIt)
{
    const struct {
        std::initializer_list<QPalette::ColorRole> surroundings;
        QPalette::ColorRole preferred;
        const char* why;
    } places[] = {
        {{QPalette::Window}, QPalette::Highlight, "a control's ring, parted from its face by the window's colour"},
        {{QPalette::Base, QPalette::AlternateBase}, QPalette::Highlight, "a row of the list"},
        {{QPalette::Highlight}, QPalette::HighlightedText, "a selected row"},
    };
    for (const auto& desktop : desktopPalettes()) {
        SCOPED_TRACE(desktop.why);
        for (const auto& place : places) {
            SCOPED_TRACE(place.why);
            const QColor ring = focusRingColour(desktop.palette, QPalette::Active, place.surroundings, place.preferred);
            for (const QPalette::ColorRole role : place.surroundings)
                EXPECT_GE(contrastRatio(ring, desktop.palette.color(QPalette::Active, role)), MinimumFocusContrast)
                    << ring.name().toStdString();
        }
    }
    const QPalette light = desktopPalettes().front().palette;
    EXPECT_EQ(focusRingColour(light, QPalette::Active, {QPalette::Window}),
              light.color(QPalette::Active, QPalette::Highlight))
        << "a Highlight that stands out is kept";
}

// What the style paints: the ring along a focused control's edge keeps the
// contrast against the window and the control's own face, pixel by pixel.
TEST(QtFocusRingTest, KeyboardFocusPaintsASolidRingThatStandsOut)
{
    QtFocusRingStyle style(QStringLiteral("Fusion"));
    for (const auto& desktop : desktopPalettes()) {
        SCOPED_TRACE(desktop.why);
        QWidget window;
        window.setStyle(&style);
        window.setPalette(desktop.palette);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Làm mới"), &window);
        auto* field = new QLineEdit(&window);
        auto* area = new QScrollArea(&window);
        area->setWidget(new QWidget);
        for (QWidget* control : std::initializer_list<QWidget*>{button, field, area}) {
            control->setStyle(&style);
            layout->addWidget(control);
        }
        window.resize(300, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QColor windowColour = desktop.palette.color(QPalette::Active, QPalette::Window);
        const struct {
            QWidget* control;
            const char* why;
        } controls[] = {{button, "button"}, {field, "search field"}, {area, "details area"}};
        for (const auto& c : controls) {
            SCOPED_TRACE(c.why);
            c.control->setFocus(Qt::TabFocusReason);
            window.setAttribute(Qt::WA_KeyboardFocusChange); // as a real Tab sets it
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.control->hasFocus(); }, 5000));
            const QImage image = c.control->grab().toImage();
            const qreal scale = image.devicePixelRatio();
            const int middle = c.control->height() / 2;
            // Along the edge: the ring, then the window's colour parting it from the face.
            const QColor band = image.pixelColor(QPoint(QtFocusRingStyle::RingWidth, middle) * scale);
            EXPECT_EQ(band, windowColour) << band.name().toStdString();
            for (int x = 0; x < QtFocusRingStyle::RingWidth; ++x) {
                SCOPED_TRACE(x);
                const QColor ring = image.pixelColor(QPoint(x, middle) * scale);
                EXPECT_GE(contrastRatio(ring, windowColour), MinimumFocusContrast)
                    << ring.name().toStdString() << " on " << windowColour.name().toStdString();
            }
        }
    }
}
