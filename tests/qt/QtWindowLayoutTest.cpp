// The real window and page at the sizes people use, from a phone to a large
// scaled screen: every control shows whole, none lies over another, none
// sits where it could scroll out of sight, and the console button of a
// selected device shows without scrolling.

#include "app/desktop/MainPageElement.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtWindow.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/qt/PageDesktop.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

using namespace korvane;
using platform::QtWindow;

namespace {

std::vector<std::uint8_t> replyFrom(const QString& name)
{
    const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
    return KeServices::Common::ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
}

// Inside a scroll area's viewport a widget may lie out of sight: it scrolls.
bool scrolls(const QWidget* widget, const QWidget* window)
{
    for (auto* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent)
            return true;
    }
    return false;
}

QRect inWindow(const QWidget* widget, QWidget* window)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

bool cutByParents(const QWidget* widget, QWidget* window)
{
    for (auto* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
        if (!inWindow(parent, window).contains(inWindow(widget, window)))
            return true;
    return false;
}

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractScrollArea*>(widget);
}

// What a person would find cut off: a shown control that reaches outside the
// window, is hidden in part by its parents, or is squeezed below the size its
// text needs. Empty when nothing is.
std::vector<std::string> clippedControls(QWidget& window)
{
    std::vector<std::string> clipped;
    for (auto* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !isControl(widget) || scrolls(widget, &window))
            continue;
        const std::string name = widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                                : widget->objectName().toStdString();
        if (!window.rect().contains(inWindow(widget, &window)))
            clipped.push_back(name + " reaches outside the window");
        else if (cutByParents(widget, &window))
            clipped.push_back(name + " is partly hidden by its parents");
        const QSize needed = widget->minimumSizeHint();
        const bool ignoresWidth = widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
        if ((!ignoresWidth && widget->width() < needed.width()) || widget->height() < needed.height())
            clipped.push_back(name + " is smaller than its text needs");
    }
    return clipped;
}

// Shown controls that lie over each other, by name: a click meant for the
// one under lands on the one above. A control's own parts are left out.
std::vector<std::string> overlappingControls(QWidget& window)
{
    std::vector<QWidget*> shown;
    for (auto* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && isControl(widget) && !widget->objectName().startsWith("qt_"))
            shown.push_back(widget);
    std::vector<std::string> overlaps;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]))
                continue;
            if (inWindow(shown[i], &window).intersects(inWindow(shown[j], &window)))
                overlaps.push_back(shown[i]->objectName().toStdString() + " over " +
                                   shown[j]->objectName().toStdString());
        }
    }
    return overlaps;
}

// Shown controls inside a scroll area's viewport, which may lie out of sight
// and still say they show; only a control's own lines may scroll.
std::vector<std::string> scrollingControls(QWidget& window)
{
    std::vector<std::string> found;
    for (auto* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && isControl(widget) && scrolls(widget, &window))
            found.push_back(widget->objectName().toStdString());
    return found;
}

struct Screen {
    const char* why;
    QSize size;
    int devices;
    QString selectedName;
    int fontPercent = 100; // of the desktop's font size
};

void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.why;
}

const QString LongName = QStringLiteral("tamble<%1>").arg(QString(QStringLiteral("Phòng điều khiển tầng ")).repeated(8));

const Screen Screens[] = {
    {"phone, three devices", {360, 640}, 3, QStringLiteral("tamble<Phòng khách>")},
    {"the first window's own size", QtWindow::PreferredSize, 3, QStringLiteral("tamble<Phòng khách>")},
    {"the smallest square", {360, 360}, 60, LongName},
    {"phone, a list longer than the screen", {360, 640}, 60, QStringLiteral("tamble<Phòng khách>")},
    {"phone with a large font, a list longer than the screen", {360, 640}, 60, QStringLiteral("tamble<Phòng khách>"),
     125},
    {"phone, a selected name far wider than the screen", {360, 640}, 3, LongName},
    {"the window's smallest size", QtWindow::MinimumSize, 60, LongName},
    {"laptop", {1280, 800}, 3, QStringLiteral("ruskel-02")},
    {"1280x800 at 200 %", {640, 400}, 60, LongName},
    {"800x480 landscape tablet", {800, 480}, 60, LongName},
    {"phone-size short portrait", {360, 400}, 60, LongName},
    {"phone-size short landscape", {400, 360}, 60, LongName},
    {"3840x2160 at scale 2", {1920, 1080}, 60, LongName},
};

class QtWindowLayoutTest : public testing::TestWithParam<Screen> {
protected:
    QtWindowLayoutTest()
    {
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        auto page = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window.widget(), std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        element = page.get();
        window.SetContent(std::move(page));
        list = window.widget().findChild<QListView*>(QStringLiteral("listViewDevices"));
    }

    void reply(const QString& ip, const QString& name)
    {
        std::thread([&] {
            fakes::FakeDatagramMessage message(ip, replyFrom(name));
            socket->deliver(message);
        }).join();
    }

    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    QtWindow window;
    fakes::FakeDatagramSocket* socket = nullptr;
    MainPageElement* element = nullptr;
    QListView* list = nullptr;
};

} // namespace

TEST_P(QtWindowLayoutTest, EveryControlShowsWholeAndTheConsoleButtonWithoutScrolling)
{
    const Screen& screen = GetParam();
    QWidget& widget = window.widget();
    QFont font = widget.font();
    font.setPointSizeF(font.pointSizeF() * screen.fontPercent / 100);
    widget.setFont(font);
    // Shown at the size under test, past the window's own fitting to the screen.
    widget.resize(screen.size);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_EQ(widget.size(), screen.size) << "the window may be this small";

    reply(QStringLiteral("10.0.0.1"), screen.selectedName);
    for (int index = 2; index <= screen.devices; ++index)
        reply(QStringLiteral("10.0.%1.%2").arg(index / 250).arg(index % 250), QStringLiteral("vispen<Thiết bị %1>").arg(index));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == screen.devices; }, 5000));
    EXPECT_TRUE(clippedControls(widget).empty()) << "before a selection";

    const QModelIndex first = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    auto* button = widget.findChild<QAbstractButton*>(QStringLiteral("btnOpenConsole"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 5000)) << "the panel shows on selection";
    QCoreApplication::processEvents();

    // A device with a note of several lines, as a second visit shows it.
    auto* note = widget.findChild<QPlainTextEdit*>(QStringLiteral("editNote"));
    ASSERT_TRUE(note);
    note->setPlainText(QStringLiteral("Tủ điện tầng 2\nMật khẩu ở sổ kỹ thuật\nĐổi pin tháng 6\nGọi anh Tư"));
    QCoreApplication::processEvents();

    const auto clipped = clippedControls(widget);
    EXPECT_TRUE(clipped.empty()) << testing::PrintToString(clipped);
    const auto overlaps = overlappingControls(widget);
    EXPECT_TRUE(overlaps.empty()) << testing::PrintToString(overlaps);
    const auto scrolling = scrollingControls(widget);
    EXPECT_TRUE(scrolling.empty()) << testing::PrintToString(scrolling);
    // What scrolls is the list's rows: one out of sight says so to a screen reader.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    const QRect viewport(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
    for (int index = 0; index < rows->childCount(); ++index) {
        QAccessibleInterface* row = rows->child(index);
        ASSERT_TRUE(row);
        const bool unseen = row->state().invisible || row->state().offscreen;
        // A row that only touches the edge may say either.
        if (viewport.intersects(row->rect()))
            EXPECT_FALSE(unseen) << "row " << index << " is in sight";
        else if (!viewport.adjusted(0, -1, 0, 1).intersects(row->rect()))
            EXPECT_TRUE(unseen) << "row " << index << " is out of sight";
    }
    for (const char* field : {"editNote", "editSiteName", "textDetails"}) {
        SCOPED_TRACE(field);
        auto* control = widget.findChild<QWidget*>(field);
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->isVisible()) << "the panel's fields show with a selection";
    }
    EXPECT_TRUE(widget.rect().contains(inWindow(button, &widget)));
    EXPECT_FALSE(scrolls(button, &widget)) << "no scrolling needed to reach it";
    EXPECT_FALSE(cutByParents(button, &widget));
    EXPECT_GE(list->viewport()->height(), list->visualRect(first).height()) << "the list keeps room for a row";
    if (screen.size.height() >= 640 && screen.devices >= 8) {
        EXPECT_GE(list->viewport()->height(), 3 * list->visualRect(first).height())
            << "a phone's list keeps three rows in sight beside a selected device's panel";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, QtWindowLayoutTest, testing::ValuesIn(Screens),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(QtWindowSizeTest, OpensAtItsPreferredSizeWhereItFitsAndWithinTheScreenOtherwise)
{
    struct Case {
        const char* why;
        QSize available, expected;
    };
    const Case cases[] = {
        {"large screen: preferred size", {1280, 770}, QtWindow::PreferredSize},
        {"phone: the whole free area", {360, 640}, {360, 640}},
        {"phone with a panel: the height left", {360, 600}, {360, 600}},
        {"wide and short: only the height shrinks", {1920, 500}, {480, 500}},
        {"a screen with no area yet: preferred size", {0, 0}, QtWindow::PreferredSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(QtWindow::fitted(QtWindow::PreferredSize, c.available), c.expected);
    }
    EXPECT_EQ(QtWindow::fitted(QtWindow::MinimumSize, {300, 340}), QSize(300, 340))
        << "a minimum larger than the screen would push the window off it";
}

TEST(QtWindowSizeTest, TheFirstWindowFitsTheScreensFreeArea)
{
    QtWindow window;
    window.Activate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget()));
    const QRect available = window.widget().screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(360, 640)) << "the phone-size screen this test runs on";
    EXPECT_TRUE(available.contains(window.widget().frameGeometry()))
        << window.widget().frameGeometry().width() << "x" << window.widget().frameGeometry().height();
}
