// The real controller on the real widgets, with the socket and the desktop faked.

#include "app/desktop/MainPageElement.h"
#include "libs/DisplayText.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtListView.h"
#include "services/common/ZelvoxaServices.h"
#include "tests/fakes/FakeDatagramMessage.h"
#include "tests/fakes/FakeDatagramSocket.h"
#include "tests/fakes/FakeNetworkInformation.h"
#include "tests/qt/PageDesktop.h"
#include "tests/qt/PanelDetails.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using namespace korvane;
using KeServices::Common::ZelvoxaServices;

namespace {

// Tests a device page end to end: the fixture puts the real page element into a small window, and
// fakes stand in for socket, network information, launcher, clipboard and update fetch. Replies
// are framed like a device's answer and delivered from a second thread, so rows appear only after
// the event loop has run, and tests wait for a row count before they touch the list. Mouse and key
// events then drive the widgets, and the results are read from the model, the labels, the page's
// own device list and what the fakes recorded. Later tests read the accessibility interfaces too,
// and the last sends malformed and oversized names along the same path.
std::vector<std::uint8_t> replyFrom(const QString& name)
{
    // A device answers with a frame whose payload reads back as "ing:" + name + NUL.
    const QByteArray payload = (QStringLiteral("ping:") + name).toUtf8();
    // The frame builder takes bytes, so the UTF-8 payload is viewed as unsigned bytes without a
    // copy. The span is valid because payload lives until the function returns.
    return ZelvoxaServices::packagesByte(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()), static_cast<std::size_t>(payload.size())));
}

class QtMainPageTest : public testing::Test {
protected:
    QtMainPageTest()
    {
        auto socketOwned = std::make_unique<fakes::FakeDatagramSocket>();
        socket = socketOwned.get();
        window.resize(360, 640);
        new QVBoxLayout(&window);
        element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::move(socketOwned), std::make_shared<fakes::FakeNetworkInformation>(),
            ui::ConsoleDesktop{desktop.launcher, desktop.clipboard, desktop.dialogs},
            ui::UpdateCheckContext{desktop.package, desktop.net, dispatcher, QStringLiteral("http://127.0.0.1:9/w10/")}});
        window.layout()->addWidget(element->visualWidget());
        window.show();
        list = window.findChild<QListView*>("listViewDevices");
        panel = window.findChild<QWidget*>("ControlPanels");
    }

    // Member destruction alone would already drop the element before the window. The explicit
    // reset puts it ahead of one more pass of the event loop, so calls still queued run with the
    // page gone but with the dispatcher, the desktop fakes and the window alive.
    ~QtMainPageTest() override
    {
        element.reset();
        QCoreApplication::processEvents();
    }

    // Delivered on a thread of its own, as the socket's worker does.
    void reply(const QString& ip, const QString& name)
    {
        // The join makes the delivery synchronous for the caller: successive replies keep their
        // order and the captured references stay valid. It does not mean that the row is there
        // yet; use rowsBecome for that.
        std::thread([&] {
            fakes::FakeDatagramMessage message(ip, replyFrom(name));
            socket->deliver(message);
        }).join();
    }

    // Work queued from another thread after the replies runs after their step.
    bool repliesTaken()
    {
        bool ran = false;
        std::thread([&] { dispatcher.RunAsync(platform::DispatchPriority::Normal, [&] { ran = true; }); }).join();
        return QTest::qWaitFor([&] { return ran; }, 5000);
    }

    bool rowsBecome(int count)
    {
        // Runs the event loop until the count matches or five seconds have passed. It returns at
        // the first match, so it cannot show that no further row follows; a test that needs this
        // processes events again and compares once more.
        return QTest::qWaitFor([&] { return list->model()->rowCount() == count; }, 5000);
    }

    // Reads a row through the view's own model, so with a filter set the index counts shown rows,
    // not the page's devices. An invalid index yields an empty string rather than a crash.
    QString row(int index, int role = Qt::DisplayRole) const
    {
        return list->model()->index(index, 0).data(role).toString();
    }

    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // widget around it. The row must be scrolled into view, or the click misses it.
    void clickRow(int index)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(index, 0)).center());
    }

    QString detail(const char* caption) const { return qttest::panelDetail(window, caption); }

    platform::QtDispatcher dispatcher;
    qttest::PageDesktop desktop;
    fakes::FakeDatagramSocket* socket = nullptr;
    QWidget window;
    std::unique_ptr<MainPageElement> element;
    QListView* list = nullptr;
    QWidget* panel = nullptr;
};

} // namespace

TEST_F(QtMainPageTest, RowsShowTheDisplayNameAndAddressWithoutControlCharacters)
{
    // The three names cover a plain name, a name with a display part in angle brackets, and one
    // that differs from an accepted name only in its capital letter. The last must not become a
    // row.
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    reply("10.0.0.4", "Tamble");
    ASSERT_TRUE(rowsBecome(2));
    // The wait above ends as soon as two rows exist, when the third reply may still be queued.
    // This pass gives it the chance to add a row before the count is compared again.
    QCoreApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 2) << "a wrong code adds nothing";
    EXPECT_EQ(row(0), "tamble") << "RealName keeps its NUL; the row does not draw it";
    EXPECT_EQ(row(0, Qt::UserRole + 1), "10.0.0.2");
    EXPECT_EQ(row(1), "Hall");
    EXPECT_EQ(row(1, Qt::UserRole + 1), "10.0.0.3");
}

TEST_F(QtMainPageTest, TheSelectionSurvivesArrivalsAndTheButtonOpensTheSelectedDevice)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(panel->isHidden()) << "nothing is selected yet";
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));

    clickRow(0);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(detail("Tên hiển thị"), "tamble") << "without a name of its own the display name is the real one";
    EXPECT_EQ(detail("Tên thiết bị"), "tamble") << "the NUL is not drawn";

    clickRow(1);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(element->page().SelectedDevice(), nullptr);
    EXPECT_EQ(detail("Tên hiển thị"), "Hall");
    EXPECT_EQ(detail("Tên thiết bị"), "ruskel");
    EXPECT_EQ(detail("Địa chỉ"), "10.0.0.3");

    int selectionSignals = 0;
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selectionSignals; });
    reply("10.0.0.4", "vispen");
    reply("10.0.0.5", "tamble<Bếp>");
    ASSERT_TRUE(rowsBecome(4));
    EXPECT_EQ(selectionSignals, 0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(detail("Địa chỉ"), "10.0.0.3");
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1);

    QTest::mouseClick(window.findChild<QAbstractButton*>("btnOpenConsole"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.launcher.launched.empty(); }, 5000));
    EXPECT_EQ(desktop.launcher.launched.front(), QUrl("http://10.0.0.3:8080/"));
}

TEST_F(QtMainPageTest, ARushOfRepliesReachesTheViewInOneInsertionPerUpdateInterval)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both counters watch the model the view is attached to, so they count what the view has to
    // process and not what the page receives.
    int insertions = 0;
    int resets = 0;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QElapsedTimer rush;
    // Started before the sender, so the measured time covers the whole rush and the bound below
    // can only be generous.
    rush.start();
    std::thread([&] {
        for (int i = 0; i < 500; ++i) {
            fakes::FakeDatagramMessage message(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256),
                                               replyFrom(QStringLiteral("tamble-%1").arg(i)));
            socket->deliver(message);
        }
    }).join();
    // The join above kept this thread from running its event loop, so the whole rush was delivered
    // before the first wait handles anything.
    ASSERT_TRUE(rowsBecome(500));
    EXPECT_EQ(resets, 0);
    // The first answers show at once, the rest once per interval however many arrive in it.
    const qint64 intervals = rush.elapsed() / korvane::platform::QtListView::UpdateIntervalMs;
    // The bound grows with the time taken, so a slow machine does not fail the test. If the rush
    // lasts 3.5 intervals, the division gives 3 and up to 5 insertions pass, while one insertion
    // per reply would make 500.
    EXPECT_LE(insertions, 2 + intervals) << "one insertion per reply, not per update interval";
    EXPECT_EQ(row(499), "tamble-499") << "in order of acceptance";
}

// Types text key by key, Vietnamese letters included.
void type(QWidget* widget, const QString& text)
{
    // The character travels as the event's text and the key code stays unknown, so letters without
    // a key of their own can be typed. Each character is an event of its own, so a field that
    // reacts to edits sees each intermediate text, as it does with a person typing.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// One way to open a row, with a name for the failure message. The action gets the view and the
// index when it runs, so the same case can be used on several rows.
struct OpenCase {
    const char* why;
    std::function<void(QListView&, const QModelIndex&)> open;
};

TEST_F(QtMainPageTest, EnterAndDoubleClickOpenTheRowsConsole)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));
    // The two key cases click the row first, which selects it and gives the key a row to act on.
    // The click itself must open nothing, which the end of the test checks.
    const OpenCase cases[] = {
        {"double click",
         [](QListView& view, const QModelIndex& row) {
             // Through the window: the window system makes the second press a double click.
             QTest::mouseDClick(view.window()->windowHandle(), Qt::LeftButton, {},
                                view.viewport()->mapTo(view.window(), view.visualRect(row).center()));
         }},
        {"Return on the selected row",
         [](QListView& view, const QModelIndex& row) {
             QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(row).center());
             QTest::keyClick(&view, Qt::Key_Return);
         }},
        {"Enter of the keypad",
         [](QListView& view, const QModelIndex& row) {
             QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(row).center());
             QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
         }},
    };
    for (const auto& c : cases) {
        // Row 1 comes before row 0, so the row that has to open changes from one step to the next
        // and a selection left over from the previous step would give the wrong address.
        for (int target : {1, 0}) {
            SCOPED_TRACE(std::string(c.why) + " on row " + std::to_string(target));
            // Cleared before the gesture, or the address recorded in the previous round would end
            // the wait at once.
            desktop.launcher.launched.clear();
            c.open(*list, list->model()->index(target, 0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.launcher.launched.empty(); }, 5000));
            // The whole vector is compared, so a gesture that has opened the console twice by now
            // fails as well.
            EXPECT_EQ(desktop.launcher.launched, std::vector{QUrl(target == 1 ? "http://10.0.0.3:8080/"
                                                                              : "http://10.0.0.2:8080/")});
        }
    }
    // A plain click selects and opens nothing.
    desktop.launcher.launched.clear();
    clickRow(1);
    // Gives a launch that was queued by the click the chance to happen before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desktop.launcher.launched.empty());
}

TEST_F(QtMainPageTest, TheContextMenuOffersOpenCopyAddressAndCopyLink)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));

    // The three ways differ in what says which row is meant: the right click has a pointer
    // position, the two keyboard ways rely on the current row.
    enum class Opened { RightClick, MenuKey, KeyboardRequest };
    // One opening of the menu and one choice from it, with everything the fakes must have recorded
    // afterwards. An empty list means that nothing may be recorded there.
    struct MenuCase {
        const char* why;
        Opened how;
        int entry; // clicked; -1: Enter on the entry the keyboard is on
        std::vector<QString> clipboard;
        std::vector<QUrl> launched;
    };
    const MenuCase cases[] = {
        {"right click, open", Opened::RightClick, 0, {}, {QUrl("http://10.0.0.3:8080/")}},
        {"right click, copy the address", Opened::RightClick, 1, {"10.0.0.3"}, {}},
        {"right click, copy the link", Opened::RightClick, 2, {"http://10.0.0.3:8080/"}, {}},
        {"Menu key, copy the address", Opened::MenuKey, 1, {"10.0.0.3"}, {}},
        {"Menu key, then Enter: the first entry is selected", Opened::MenuKey, -1, {}, {QUrl("http://10.0.0.3:8080/")}},
        {"the menu key as X11 sends it, a keyboard's context menu request, then Enter", Opened::KeyboardRequest, -1, {},
         {QUrl("http://10.0.0.3:8080/")}},
    };
    const QStringList entries{"Mở trang quản trị", "Sao chép địa chỉ", "Sao chép đường dẫn", "Xuất danh sách…"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        desktop.clipboard.texts.clear();
        desktop.launcher.launched.clear();
        clickRow(0);
        const QPoint onRow1 = list->visualRect(list->model()->index(1, 0)).center();
        const bool keyboard = c.how != Opened::RightClick;
        if (keyboard) {
            QTest::keyClick(list, Qt::Key_Down); // the keyboard's place moves to row 1
            if (c.how == Opened::MenuKey) {
                QTest::keyClick(list, Qt::Key_Menu);
            } else {
                // The position lies in the list's top left corner, above row 1. A menu that went
                // by this position instead of by the current row would act on the wrong device.
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), list->mapToGlobal(QPoint(1, 1)));
                QApplication::sendEvent(list, &request);
            }
        } else {
            // Through the window, as the window system delivers a right click.
            QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                              list->viewport()->mapTo(&window, onRow1));
        }
        QMenu* menu = nullptr;
        // The lambda stores the popup as it polls, so menu is set once the wait succeeds. This
        // works because the menu opens without blocking: a nested exec() would keep control until
        // the menu closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                    5000));
        QStringList labels;
        for (QAction* action : menu->actions())
            labels << action->text();
        EXPECT_EQ(labels, entries);
        QStringList shortcuts;
        // A shortcut counts only when its action also shows it in context menus. An entry without
        // a key, or with a hidden one, contributes an empty string.
        for (QAction* action : menu->actions())
            shortcuts << (action->isShortcutVisibleInContextMenu() ? action->shortcut().toString() : QString());
        EXPECT_EQ(shortcuts, (QStringList{{}, "Ctrl+C", {}, "Ctrl+E"})) << "each entry's key shows beside it";
        // Compares pointers, not values: the selected device must be the very element in the
        // page's list.
        EXPECT_EQ(element->page().SelectedDevice(), &element->page().Devices()[1]) << "the menu's row is selected";
        if (keyboard) {
            // Without an active entry, Enter would have nothing to trigger, so the cases with
            // entry -1 depend on this. It is not asked of the right click.
            EXPECT_EQ(menu->activeAction(), menu->actions().constFirst()) << "opened from the keyboard";
        }
        if (c.entry < 0) {
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QAction* action = menu->actions().at(c.entry);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activePopupWidget(); }, 5000));
        // For a case that launches nothing the size is 0 and this passes at once. The comparisons
        // below then check that the launcher is still empty.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.launcher.launched.size() >= c.launched.size(); }, 5000));
        EXPECT_EQ(desktop.clipboard.texts, c.clipboard);
        EXPECT_EQ(desktop.launcher.launched, c.launched);
    }

    // The Menu key on a row that is current but not selected (as tabbing in
    // leaves it): the menu's entries act on that row.
    list->clearSelection();
    auto* filter = window.findChild<QLineEdit*>("textFilter");
    // Entering the list by Tab from the search field gives it the focus without selecting a row,
    // which is the state this part starts from.
    filter->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filter, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    ASSERT_EQ(element->page().SelectedDevice(), nullptr);
    // setCurrentIndex selects the row as well. Clearing the selection through the selection model
    // afterwards leaves row 1 current, which is the combination under test.
    list->setCurrentIndex(list->model()->index(1, 0));
    list->selectionModel()->clearSelection();
    ASSERT_EQ(element->page().SelectedDevice(), nullptr);
    QTest::keyClick(list, Qt::Key_Menu);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    EXPECT_EQ(element->page().SelectedDevice(), &element->page().Devices()[1]) << "the current row";
    // An open popup takes the mouse, so it has to go before the next click can reach the list.
    menu->close();

    // No row under the pointer: no menu.
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                      list->viewport()->mapTo(&window, QPoint(10, list->viewport()->height() - 4)));
    // The click was four pixels above the viewport's lower edge, below both rows. Events are
    // processed first so that a menu opened late would still be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(QtMainPageTest, TheCopyKeyCopiesTheAddressNotTheName)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));
    clickRow(1);
    // An item view on its own answers the copy key with the current item's display text, which
    // would be Hall here. The expected address shows that the list handles the key differently.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard.texts, std::vector<QString>{"10.0.0.3"});
}

TEST_F(QtMainPageTest, TabbingIntoTheListShowsTheFirstRowAsCurrentAndDownMovesToTheSecond)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));
    // The picture of row 0 before the focus arrives is the reference for both later comparisons:
    // it must differ while the row is current and match again once the keyboard has moved on.
    const QRect firstRow = list->visualRect(list->model()->index(0, 0));
    const QImage unfocused = list->viewport()->grab(firstRow).toImage();

    auto* filter = window.findChild<QLineEdit*>("textFilter");
    filter->setFocus(Qt::TabFocusReason);
    QTest::keyClick(filter, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "the list follows the search field";
    // Current and selected are separate states: Tab makes row 0 current, but the page's device
    // stays null until a key or a click selects a row.
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_FALSE(list->selectionModel()->hasSelection()) << "entering selects nothing";
    EXPECT_EQ(element->page().SelectedDevice(), nullptr);
    const QImage focused = list->viewport()->grab(firstRow).toImage();
    EXPECT_NE(focused, unfocused) << "the current row carries a focus mark";
    // The mark is the list's own, in the highlight colour along the row's
    // edge, whatever the style draws for focus.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    // The two samples lie one pixel inside the left and the top edge, at the middle of each side,
    // so they hit a frame drawn along the edge and miss the text.
    EXPECT_EQ(focused.pixelColor(1, focused.height() / 2), highlight);
    EXPECT_EQ(focused.pixelColor(focused.width() / 2, 1), highlight);

    QTest::keyClick(list, Qt::Key_Down);
    // Down moves from the current row 0 to row 1, and unlike Tab it also selects, so the page now
    // has a device.
    EXPECT_EQ(list->currentIndex().row(), 1);
    ASSERT_NE(element->page().SelectedDevice(), nullptr);
    EXPECT_EQ(element->page().SelectedDevice()->IP, "10.0.0.3");
    EXPECT_EQ(list->viewport()->grab(firstRow).toImage(), unfocused) << "the mark moved with the keyboard";
}

TEST_F(QtMainPageTest, ARowThatDidNotAnswerIsMarkedUntilItAnswersAgain)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Hall>");
    ASSERT_TRUE(rowsBecome(2));
    clickRow(1);
    QTest::mouseClick(window.findChild<QAbstractButton*>("btnUpdateList"), Qt::LeftButton);
    reply("10.0.0.2", "tamble");
    ASSERT_TRUE(repliesTaken());
    element->page().StatusLine_SearchEnded(true);

    const auto description = [&](int index) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(index);
        return item ? item->text(QAccessible::Description) : QStringLiteral("<no item>");
    };
    const auto stale = QStringLiteral("10.0.0.3 · không phản hồi");
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(1, platform::QtDeviceListModel::DetailLineRole) == stale; }, 5000));
    EXPECT_EQ(description(1), stale) << "a screen reader hears the mark";
    EXPECT_EQ(row(0, platform::QtDeviceListModel::DetailLineRole), "10.0.0.2");
    EXPECT_EQ(description(0), "") << "the name holds the address; a description would only repeat it";
    EXPECT_EQ(list->selectionModel()->selectedRows().front().row(), 1) << "marking keeps the selection";

    reply("10.0.0.3", "ruskel<Hall>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return row(1, platform::QtDeviceListModel::DetailLineRole) == "10.0.0.3"; },
                                5000));
    EXPECT_EQ(description(1), "");
    EXPECT_EQ(list->model()->rowCount(), 2);
}

TEST_F(QtMainPageTest, TheSearchFieldFiltersWhatIsShownOnly)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    reply("10.0.0.2", "tamble");
    reply("10.0.0.3", "ruskel<Phòng Họp>");
    reply("192.168.7.4", "vispen-9");
    ASSERT_TRUE(rowsBecome(3));
    auto* filter = window.findChild<QLineEdit*>("textFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText(), "Tìm theo tên hoặc địa chỉ");

    // A typed text and the addresses that must remain, in the order in which the devices arrived.
    struct FilterCase {
        const char* why;
        QString typed;
        QStringList shown; // addresses, in list order
    };
    const FilterCase cases[] = {
        {"the display name, in any case", "phòng họp", {"10.0.0.3"}},
        {"the device name behind a display name", "RUSKEL", {"10.0.0.3"}},
        {"part of an address", "0.0.", {"10.0.0.2", "10.0.0.3"}},
        {"a prefix of several device names", "e", {"10.0.0.2", "10.0.0.3", "192.168.7.4"}},
        {"no match", "zzz", {}},
    };
    // Lists the addresses from the view's model, that is, after filtering. The page's own list is
    // reached through element->page().Devices().
    const auto shown = [&] {
        QStringList addresses;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            addresses << row(i, platform::QtDeviceListModel::DetailRole);
        return addresses;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty field, so the texts do not add up. The result is read
        // without a wait, so filtering has to be done by the time the key event returns.
        filter->clear();
        filter->setFocus();
        type(filter, c.typed);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(element->page().Devices().size(), 3u) << "the page's list stays whole";
    }

    // The selection names the page's device, not the shown row.
    filter->clear();
    type(filter, "vispen");
    ASSERT_EQ(shown(), QStringList{"192.168.7.4"});
    // Row 0 of the filtered view is the third device of the page. Using the shown row number as an
    // index into the page's list would select 10.0.0.2.
    clickRow(0);
    ASSERT_NE(element->page().SelectedDevice(), nullptr);
    EXPECT_EQ(element->page().SelectedDevice()->IP, "192.168.7.4");

    // A device that arrives while filtering is listed, shown only if it matches.
    reply("10.0.0.9", "vispen<Kho>");
    reply("10.0.0.10", "tamble");
    ASSERT_TRUE(QTest::qWaitFor([&] { return element->page().Devices().size() == 5; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"192.168.7.4", "10.0.0.9"}; }, 5000));
    EXPECT_EQ(element->page().SelectedDevice()->IP, "192.168.7.4");

    filter->setFocus();
    // Sent to the native window, so the key takes the way a real one does and reaches the field
    // through its focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty()) << "Escape clears the field";
    EXPECT_EQ(shown(), (QStringList{"10.0.0.2", "10.0.0.3", "192.168.7.4", "10.0.0.9", "10.0.0.10"}));
    EXPECT_EQ(element->page().SelectedDevice()->IP, "192.168.7.4");

    // A filter that hides the selected row drops the selection; it does not
    // move to a row that is still shown (the view's way with a removed row),
    // so the console button never opens a device the user did not choose.
    int selections = 0;
    // Connected before typing so that it sees each keystroke. The k already hides vispen-9 and
    // leaves ruskel and vispen<Kho>, which is the one expected change. The h and the o narrow the
    // list further with nothing selected, so the count stays 1.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selections; });
    type(filter, "kho");
    ASSERT_EQ(shown(), QStringList{"10.0.0.9"});
    EXPECT_EQ(element->page().SelectedDevice(), nullptr);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(selections, 1) << "one change, to nothing";
}

TEST_F(QtMainPageTest, OnlyAReleasedF11TogglesFullScreenOfTheWindow)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The cases run in order on one window, so each starts in the state the one before left: F12
    // is tried both outside and inside full screen.
    struct Case {
        const char* why;
        Qt::Key key;
        bool fullScreenAfter;
    };
    const Case cases[] = {
        {"F10 changes nothing", Qt::Key_F10, false},
        {"F12 changes nothing", Qt::Key_F12, false},
        {"Escape changes nothing", Qt::Key_Escape, false},
        {"F11 enters", Qt::Key_F11, true},
        {"F12 does not leave", Qt::Key_F12, true},
        {"F11 leaves", Qt::Key_F11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Only the release is sent, without a press before it, and that alone must toggle the
        // window.
        QTest::keyRelease(window.windowHandle(), c.key);
        EXPECT_EQ(window.isFullScreen(), c.fullScreenAfter);
    }
    QTest::keyPress(window.windowHandle(), Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen()) << "the press is not the release";
}

TEST_F(QtMainPageTest, TheRealButtonsReachTheirHandlers)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The page sends one ping on its own. It has to be out before the refresh button is pressed,
    // or the count of two below could not be put down to the button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 1; }, 5000)) << "the first ping";

    QTest::mouseClick(window.findChild<QAbstractButton*>("btnUpdateList"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 2; }, 5000)) << "refresh pings";
    // A refresh sends the same bytes as the first ping.
    EXPECT_EQ(socket->writes.back(), socket->writes.front());

    QTest::mouseClick(window.findChild<QAbstractButton*>("btnCheckUpdate"), Qt::LeftButton);
    // The click only queues the fetch. The test decides with runAll when it runs, so the pending
    // count can be checked without a race.
    ASSERT_EQ(desktop.pool.pending(), 1u) << "the update check fetches its page";
    desktop.pool.runAll();
    QCoreApplication::processEvents();

    reply("10.0.0.7", "vispen");
    ASSERT_TRUE(rowsBecome(1));
    clickRow(0);
    QTest::mouseClick(window.findChild<QAbstractButton*>("btnOpenConsole"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.launcher.launched.empty(); }, 5000));
    EXPECT_EQ(desktop.launcher.launched.front(), QUrl("http://10.0.0.7:8080/"));
}

// The keys desktop users expect, pressed from wherever the focus is: in the
// list, on a button, in the search field.
TEST_F(QtMainPageTest, TheWindowsKeysRunTheirCommandsFromAnywhereInIt)
{
    // Active, not just exposed: hasFocus is false in an inactive window, and window shortcuts do
    // not fire there.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->writes.size() == 1; }, 5000)) << "the first ping";
    reply("10.0.0.7", "vispen");
    ASSERT_TRUE(rowsBecome(1));
    // Alt+M opens the selected device, and its button is visible only with the panel, so a row is
    // selected before the keys are tried.
    clickRow(0);
    ASSERT_TRUE(panel->isVisible());
    auto* filter = window.findChild<QLineEdit*>("textFilter");
    auto* update = window.findChild<QAbstractButton*>("btnUpdateList");

    // The order of the rows matters, because the counts run on from the first ping: the refresh
    // keys bring the writes to 2, 3 and 4. Each case names the widget that has the focus when its
    // key is pressed.
    const struct {
        QWidget* from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> done;
        const char* why;
    } cases[] = {
        {list, Qt::Key_F5, Qt::NoModifier, [&] { return socket->writes.size() == 2; }, "F5 refreshes"},
        {filter, Qt::Key_R, Qt::ControlModifier, [&] { return socket->writes.size() == 3; }, "so does Ctrl+R"},
        {list, Qt::Key_L, Qt::AltModifier, [&] { return socket->writes.size() == 4; }, "Alt+L: Làm mới"},
        {list, Qt::Key_K, Qt::AltModifier, [&] { return desktop.pool.pending() == 1; }, "Alt+K: Kiểm tra cập nhật"},
        {update, Qt::Key_M, Qt::AltModifier, [&] { return desktop.launcher.launched.size() == 1; },
         "Alt+M: Mở trang quản trị, of the selected device"},
        {list, Qt::Key_F, Qt::ControlModifier, [&] { return filter->hasFocus(); }, "Ctrl+F moves to the search field"},
        {update, Qt::Key_T, Qt::AltModifier, [&] { return filter->hasFocus(); }, "Alt+T: Tìm theo tên hoặc địa chỉ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Moves the focus to the starting widget first. For the last two cases this also takes it
        // off the search field, so their condition is not already true before the key.
        c.from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.from->hasFocus(); }, 5000));
        QTest::keyClick(c.from, c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor(c.done, 5000));
    }
    // One launch in the whole run, so none of the other keys opened the console as a side effect.
    EXPECT_EQ(desktop.launcher.launched, std::vector<QUrl>{QUrl("http://10.0.0.7:8080/")});
    EXPECT_EQ(filter->text(), QString()) << "no key typed into the field";

    // Hidden with the panel, the console button answers no key.
    list->clearSelection();
    // Clearing the selection hides the panel and the button inside it. The Alt+M that worked above
    // must now do nothing.
    ASSERT_FALSE(window.findChild<QAbstractButton*>("btnOpenConsole")->isVisible());
    QTest::keyClick(list, Qt::Key_M, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.launcher.launched.size(), 1u);

    // Comes last because it hides the window that the other checks need.
    QTest::keyClick(list, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000)) << "Ctrl+Q closes the window";
}

// Tab goes round the shown controls in reading order and never lands on a
// hidden one; the details area is a stop of its own, which scrolls its long
// details and shows its focus as every control does.
TEST_F(QtMainPageTest, TabVisitsTheShownControlsInOrderAndNoHiddenOne)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    reply("10.0.0.7", "vispen");
    ASSERT_TRUE(rowsBecome(1));
    const struct {
        bool selected;
        QStringList stops;
        const char* why;
    } cases[] = {
        {false, {"btnUpdateList", "btnOptions", "btnCheckUpdate", "sortOrder", "textFilter", "listViewDevices"},
         "nothing selected: no panel"},
        {true,
         {"btnUpdateList", "btnOptions", "btnCheckUpdate", "sortOrder", "textFilter", "listViewDevices", "textDetails",
          "btnOpenConsole"},
         "a device selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.selected)
            clickRow(0);
        else
            list->clearSelection();
        ASSERT_EQ(panel->isVisible(), c.selected);
        auto* first = window.findChild<QWidget*>("btnUpdateList");
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000));
        QStringList visited;
        for (int step = 0; step <= c.stops.size(); ++step) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_TRUE(focused);
            EXPECT_TRUE(focused->isVisible()) << focused->objectName().toStdString();
            visited << focused->objectName();
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        EXPECT_EQ(visited, c.stops + QStringList{"btnUpdateList"}) << "round and back to the first";
    }
}

// Each key is named where users look: the tooltip for a pointer, the key
// binding for a screen reader; the texts shown and read stay as they are.
TEST_F(QtMainPageTest, EachControlNamesItsKeysAndKeepsItsTexts)
{
    const struct {
        const char* control;
        QString text;
        QString toolTip;
        QString accessKey; // offered to a screen reader as the press action's key
        const char* why;
    } rows[] = {
        {"btnUpdateList", "Làm mới", "Tìm lại các thiết bị trong mạng (F5, Ctrl+R, Alt+L)", "Alt+L", "refresh"},
        {"btnCheckUpdate", "Kiểm tra cập nhật", "Kiểm tra cập nhật (Alt+K)", "Alt+K",
         "a button without a tooltip of its own names its keys after its text"},
        {"btnOpenConsole", "Mở trang quản trị", "Mở trang quản trị của thiết bị trong trình duyệt (Alt+M)", "Alt+M",
         "the console button"},
        {"textFilter", "", "Tìm theo tên hoặc địa chỉ (Ctrl+F, Alt+T)", "", "the search field, which has no press"},
    };
    // The lookup is by plain QWidget, since the table mixes buttons with a line edit. The cast
    // further down tells them apart.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        auto* control = window.findChild<QWidget*>(row.control);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->toolTip(), row.toolTip);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button) {
            // The field shows no text of its own while empty, so a screen reader gets its purpose
            // as the name. It has no press action, and the button checks are skipped.
            EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Tìm theo tên hoặc địa chỉ"));
            continue;
        }
        // QAbstractButton::text returns a mnemonic's ampersand as part of the text, so equality
        // shows that the Alt key is bound in some other way.
        EXPECT_EQ(button->text(), row.text) << "no & in the text";
        EXPECT_EQ(accessible->text(QAccessible::Name), row.text);
        ASSERT_TRUE(accessible->actionInterface());
        // The binding belongs to the press action, where a screen reader looks it up. Only the Alt
        // key is listed there; the tooltip names the others, such as F5.
        EXPECT_EQ(accessible->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  QStringList{row.accessKey});
    }
}

namespace {

// What must never reach a screen or a screen reader from the network.
bool hidesOrReorders(const QString& text)
{
    // Checking single UTF-16 units is enough, because the characters looked for all lie in the
    // basic plane and need no surrogate pair.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The control category covers C0, DEL and C1, NUL and line breaks included. The ranges are
        // Unicode's bidirectional embeddings and overrides, then the isolates, and the single
        // values are the left-to-right, right-to-left and Arabic letter marks.
        if (c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
            u == 0x200E || u == 0x200F || u == 0x061C)
            return true;
    }
    return false;
}

// An object without an accessible interface gives an empty name, which fails the comparison with
// any expected text instead of crashing.
QString accessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QDialog* openMessageDialog()
{
    // Finds the dialog among the top-level widgets by visibility and object name. Null means that
    // none is open, so the same function serves to wait for the dialog to appear and for it to go.
    // A closed dialog that still exists is skipped because it is hidden.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() &&
            dialog->objectName() == QLatin1String(platform::QtMessageDialogs::DialogName))
            return dialog;
    }
    return nullptr;
}

} // namespace

// Hostile names through the real receive path, read back where a person and
// a screen reader meet them: the list row, the panel and a dialog. Shown as
// plain text, without controls or bidi overrides, and bounded; the record
// keeps what was received.
TEST_F(QtMainPageTest, HostileNamesAreShownAsPlainBoundedTextEverywhere)
{
    const QByteArray big = QByteArray("tamble") + QByteArray(60 * 1024, 'A');
    struct Case {
        const char* why;
        QByteArray name; // bytes after the reply prefix, as the device sends them
        QString title;   // the row's and the panel's display name; empty: bounded and cut
        QString dialog;  // the whole received text in a dialog; empty: bounded and cut
    };
    const Case cases[] = {
        {"markup stays literal", "tamble<img src=x onerror=y>", "img src=x onerror=y", "tamble<img src=x onerror=y>"},
        {"entities stay literal", "tamble &amp; &lt;b&gt; &#x202E;", "tamble &amp; &lt;b&gt; &#x202E;",
         "tamble &amp; &lt;b&gt; &#x202E;"},
        {"a right-to-left override cannot turn the name around", "tamble\xE2\x80\xAERTL", "tambleRTL", "tambleRTL"},
        {"nor hide a file name's end", "tamble<\xE2\x80\xAE" "abc.exe>", "abc.exe", "tamble<abc.exe>"},
        {"isolates and marks are dropped too", "tamble\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\x8Ey\xE2\x80\x8Fz\xD8\x9C",
         "tamblexyz", "tamblexyz"},
        {"a NUL inside does not cut what is read", QByteArray("tamble\0tail", 11), "tambletail", "tambletail"},
        {"other C0 and C1 controls", "tamble\x07\x1B[31m\xC2\x9B" "x\x7F", "tamble[31mx", "tamble[31mx"},
        {"line breaks stay on the line", "tamble\r\nsecond\tthird", "tamble  second third", "tamble  second third"},
        {"invalid UTF-8 shows as replacement characters", "tamble\xFF\xFE\xC0",
         QString::fromUtf16(u"tamble\uFFFD\uFFFD\uFFFD"), QString::fromUtf16(u"tamble\uFFFD\uFFFD\uFFFD")},
        {"a 60 KB name is bounded", QByteArray("tamble") + QByteArray(60 * 1024, 'A'), QString(), QString()},
    };
    platform::QtMessageDialogs dialogs(&window);
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString ip = QStringLiteral("10.0.9.%1").arg(rows + 1);
        std::thread([&] {
            const QByteArray payload = "ping:" + c.name;
            fakes::FakeDatagramMessage message(
                ip, ZelvoxaServices::packagesByte(std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                                            static_cast<std::size_t>(payload.size()))));
            socket->deliver(message);
        }).join();
        ASSERT_TRUE(rowsBecome(++rows));
        const int index = rows - 1;
        const QString received = QString::fromUtf8(c.name) + QChar(0); // as the service reports it
        if (!c.name.contains('<')) {
            EXPECT_EQ(element->page().Devices().back().RealName, received) << "the record keeps the text as received";
        }

        const auto check = [&](const char* where, const QString& text, const QString& expected) {
            SCOPED_TRACE(where);
            EXPECT_FALSE(hidesOrReorders(text)) << text.left(80).toStdString();
            if (!expected.isEmpty()) {
                EXPECT_EQ(text, expected);
                return;
            }
            EXPECT_LE(text.size(), KeLibs::DisplayTextLimit);
            EXPECT_TRUE(text.startsWith("tambleAAAA"));
            EXPECT_TRUE(text.endsWith(QChar(0x2026)));
        };

        // The row, drawn and as a screen reader reads it.
        check("row", row(index), c.title);
        QAccessibleInterface* listAccessible = QAccessible::queryAccessibleInterface(list);
        ASSERT_TRUE(listAccessible);
        QAccessibleInterface* item = listAccessible->child(index);
        ASSERT_TRUE(item);
        const QString itemName = item->text(QAccessible::Name);
        const QString suffix = QStringLiteral(", ") + ip;
        ASSERT_TRUE(itemName.endsWith(suffix)) << itemName.left(80).toStdString();
        check("row as read", itemName.chopped(suffix.size()), c.title);

        // The panel of the selected row, read by name, and its tooltip.
        list->scrollTo(list->model()->index(index, 0));
        clickRow(index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
        check("panel", detail("Tên hiển thị"), c.title);

        // A dialog carrying the same text.
        std::optional<platform::UICommand> closed;
        auto shown = dialogs.ShowAsync(platform::MessageDialog{received, received, {platform::UICommand{"OK", {}}}});
        QDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openMessageDialog()) != nullptr; }, 5000));
        auto* content = dialog->findChild<QLabel*>(QLatin1String(platform::QtMessageDialogs::ContentName));
        ASSERT_TRUE(content);
        check("dialog content", content->text(), c.dialog);
        auto* title = dialog->findChild<QLabel*>(QLatin1String(platform::QtMessageDialogs::TitleName));
        ASSERT_TRUE(title);
        check("dialog title", title->text(), c.dialog);
        // Read as properties: each dialog is a new widget, and Qt's accessibility
        // cache can hand out a dead widget's entry for a reused address.
        EXPECT_TRUE(content->accessibleName().isEmpty()) << "a reader reads the label's text";
        check("dialog as read", dialog->accessibleName(), c.dialog);
        EXPECT_TRUE(dialog->accessibleDescription().isEmpty()) << "its text is read from its label, and only there";
        EXPECT_EQ(content->textFormat(), Qt::PlainText);
        EXPECT_LE(dialog->sizeHint().width(), 1200) << "the dialog and its buttons stay on a screen";
        dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return openMessageDialog() == nullptr; }, 5000));
    }
}
