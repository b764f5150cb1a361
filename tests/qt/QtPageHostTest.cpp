#include "platform/qt/QtPageHost.h"

#include "platform/qt/QtAppBarToggleButton.h"
#include "platform/qt/QtApplicationView.h"
#include "platform/qt/QtButton.h"
#include "platform/qt/QtDeviceDetails.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtGrid.h"
#include "platform/qt/QtListView.h"
#include "platform/qt/QtPageControls.h"
#include "platform/qt/QtScrollViewer.h"
#include "platform/qt/QtStatusLabel.h"
#include "platform/qt/QtTextBlock.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

using namespace korvane::platform;

namespace {

class RecordingConnector final : public ComponentConnector {
public:
    void Connect(int connectionId, UIElement* target) override { connected.emplace(connectionId, target); }

    template <class Element>
    Element* as(int connectionId) const
    {
        const auto found = connected.find(connectionId);
        return found == connected.end() ? nullptr : dynamic_cast<Element*>(found->second);
    }

    std::multimap<int, UIElement*> connected;
};

class QtPageHostTest : public testing::Test {
protected:
    QtPageHostTest()
    {
        host.LoadComponent(page);
        host.widget()->resize(360, 640);
        host.widget()->show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(host.widget()); }

    QtDispatcher dispatcher;
    QtPageHost host{dispatcher};
    RecordingConnector page;
};

} // namespace

TEST_F(QtPageHostTest, ConnectsTheEightElementsOnceWithTheirWidgets)
{
    RecordingConnector second;
    host.LoadComponent(second);
    EXPECT_TRUE(second.connected.empty()) << "the markup is loaded once";

    ASSERT_EQ(page.connected.size(), 8u);
    auto* grid = page.as<QtGrid>(1);
    auto* refresh = page.as<QtButton>(2);
    auto* list = page.as<QtListView>(3);
    auto* panel = page.as<QtScrollViewer>(4);
    auto* console = page.as<QtButton>(5);
    auto* update = page.as<QtAppBarToggleButton>(6);
    auto* status = page.as<QtTextBlock>(7);
    auto* copyRoute = page.as<QtButton>(8);
    ASSERT_TRUE(grid && refresh && list && panel && console && update && status && copyRoute);
    EXPECT_EQ(copyRoute->widget().objectName(), "btnCopyRoute");
    EXPECT_TRUE(panel->widget().isAncestorOf(&copyRoute->widget())) << "it sits under the note it copies from";

    EXPECT_EQ(grid->widget().objectName(), "GridControlPanels");
    EXPECT_TRUE(qobject_cast<QGridLayout*>(grid->widget().layout()));
    EXPECT_EQ(refresh->widget().objectName(), "btnUpdateList");
    EXPECT_TRUE(refresh->widget().inherits("QPushButton"));
    EXPECT_EQ(list->widget().objectName(), "listViewDevices");
    EXPECT_TRUE(list->widget().uniformItemSizes());
    EXPECT_EQ(panel->widget().objectName(), "ControlPanels");
    EXPECT_TRUE(panel->widget().isAncestorOf(&grid->widget())) << "the grid is the panel's content";
    EXPECT_TRUE(console->widget().inherits("QPushButton"));
    for (const auto visibility : {Visibility::Visible, Visibility::Collapsed}) {
        panel->SetVisibility(visibility);
        EXPECT_EQ(console->widget().isVisibleTo(host.widget()), visibility == Visibility::Visible)
            << "it goes with the panel";
        EXPECT_EQ(panel->GetVisibility(), visibility);
    }
    EXPECT_EQ(update->widget().objectName(), "btnCheckUpdate");
    EXPECT_FALSE(update->widget().isCheckable()) << "a command, not a toggle";
    EXPECT_EQ(status->widget().objectName(), "labelStatus");
    auto* column = qobject_cast<QBoxLayout*>(host.widget()->layout());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->indexOf(status->widget().parentWidget()), column->indexOf(host.widget()->findChild<QLabel*>("labelHeading")) + 1)
        << "the status sits right under the title";
}

TEST_F(QtPageHostTest, StatusIsPlainTextThatAScreenReaderReadsByItsText)
{
    auto* status = page.as<QtTextBlock>(7);
    ASSERT_TRUE(status);
    const QString texts[] = {
        QString::fromUtf8("Tìm thấy 2 thiết bị"),
        QString::fromUtf8("Cổng UDP 2689 đang được chương trình khác sử dụng (<b>x</b>&amp;, PID 9)."),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        status->SetText(text);
        EXPECT_EQ(status->GetText(), text);
        EXPECT_EQ(status->widget().textFormat(), Qt::PlainText);
        auto* accessible = QAccessible::queryAccessibleInterface(&status->widget());
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), text);
    }
}

namespace {

// Counts the layout requests that reach a widget: each is a pass over the whole page.
class LayoutRequests final : public QObject {
public:
    explicit LayoutRequests(QWidget& widget) { widget.installEventFilter(this); }

    int afterFlush()
    {
        // The label's request reaches its holder first, which may pass one on.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return std::exchange(count_, 0);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count_ += event->type() == QEvent::LayoutRequest;
        return false;
    }

private:
    int count_ = 0;
};

} // namespace

TEST_F(QtPageHostTest, ANewStatusLaysThePageOutOnlyWhenItNeedsAnotherHeight)
{
    ASSERT_TRUE(exposed());
    auto* status = page.as<QtTextBlock>(7);
    ASSERT_TRUE(status);
    QLabel& label = status->widget();
    LayoutRequests requests(*host.widget());
    status->SetText(QString::fromUtf8("Tìm thấy 1 thiết bị"));
    requests.afterFlush();
    const int oneLine = label.height();

    for (int found = 2; found <= 11; ++found)
        status->SetText(QString::fromUtf8("Tìm thấy %1 thiết bị").arg(found));
    EXPECT_EQ(requests.afterFlush(), 0) << "texts set at once, of one line";
    for (int found = 12; found <= 21; ++found) {
        status->SetText(QString::fromUtf8("Tìm thấy %1 thiết bị").arg(found));
        EXPECT_EQ(requests.afterFlush(), 0) << "a text of the same height, shown between texts";
    }

    status->SetText(QString::fromUtf8("Cổng UDP 2689 đang được chương trình khác sử dụng; đóng chương trình đó "
                                      "rồi bấm Làm mới để tìm lại các thiết bị"));
    EXPECT_EQ(requests.afterFlush(), 1) << "a text that wraps to more lines";
    EXPECT_GT(label.height(), oneLine);
    EXPECT_EQ(label.height(), label.heightForWidth(label.width())) << "the page gave it the height it needs";

    host.widget()->resize(1600, 640);
    requests.afterFlush();
    EXPECT_EQ(label.width(), label.parentWidget()->width()) << "the label follows its line's width";
    EXPECT_EQ(label.height(), oneLine) << "a wider window rewraps it to one line";
    host.widget()->resize(360, 640);
    requests.afterFlush();
    EXPECT_GT(label.height(), oneLine) << "and a narrower one wraps it again";
    EXPECT_EQ(label.height(), label.heightForWidth(label.width()));
}

// A checkable button once flipped its state on its accessible action and
// sent nothing: the update button runs alike however it is pressed.
// Each of the page's buttons answers every way a desktop button is pressed.
TEST_F(QtPageHostTest, EveryButtonRunsOnEveryWayOfPressing)
{
    ASSERT_TRUE(exposed());
    page.as<QtScrollViewer>(4)->SetVisibility(Visibility::Visible); // the console button shows with the panel
    auto* update = page.as<QtAppBarToggleButton>(6);
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->widget().isCheckable()) << "the update button keeps no state";
    const struct {
        ButtonBase* element;
        QAbstractButton* widget;
        const char* why;
    } buttons[] = {
        {page.as<QtButton>(2), &page.as<QtButton>(2)->widget(), "Làm mới"},
        {page.as<QtButton>(5), &page.as<QtButton>(5)->widget(), "Mở trang quản trị"},
        {update, &update->widget(), "Kiểm tra cập nhật"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.why);
        QAbstractButton& button = *b.widget;
        ASSERT_TRUE(button.isVisible());
        int runs = 0;
        b.element->SetClick([&] { ++runs; });
        auto accessiblePress = [&] {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
            ASSERT_TRUE(accessible && accessible->actionInterface());
            const QStringList actions = accessible->actionInterface()->actionNames();
            EXPECT_TRUE(actions.contains(QAccessibleActionInterface::pressAction())) << actions.join(u',').toStdString();
            EXPECT_FALSE(actions.contains(QAccessibleActionInterface::toggleAction())) << actions.join(u',').toStdString();
            EXPECT_FALSE(accessible->state().checkable);
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        const struct {
            const char* why;
            std::function<void()> press;
        } cases[] = {
            {"mouse click", [&] { QTest::mouseClick(&button, Qt::LeftButton); }},
            {"Space", [&] { QTest::keyClick(&button, Qt::Key_Space); }},
            {"Return", [&] { QTest::keyClick(&button, Qt::Key_Return); }},
            {"keypad Enter", [&] { QTest::keyClick(&button, Qt::Key_Enter, Qt::KeypadModifier); }},
            {"accessible press action", accessiblePress},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            runs = 0;
            button.setFocus(Qt::TabFocusReason);
            c.press();
            ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
            EXPECT_EQ(runs, 1);
            EXPECT_FALSE(button.isChecked());
        }
    }
}

// The heading is larger than the desktop's font and follows it, whatever
// size the desktop chose, in points or in pixels.
TEST_F(QtPageHostTest, TheHeadingFollowsTheDesktopsFontSize)
{
    auto* heading = host.widget()->findChild<QLabel*>("labelHeading");
    ASSERT_TRUE(heading);
    const QFont desktop = QApplication::font();
    const struct {
        double points;
        int pixels;
        const char* why;
    } fonts[] = {
        {8, -1, "a small desktop font"},
        {12, -1, "a larger one"},
        {20, -1, "a large-print desktop"},
        {-1, 30, "a font given in pixels"},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.why);
        QFont font = desktop;
        if (f.points > 0)
            font.setPointSizeF(f.points);
        else
            font.setPixelSize(f.pixels);
        QApplication::setFont(font);
        const QFontInfo body(font);
        const QFontInfo shown(heading->font());
        EXPECT_GT(shown.pixelSize(), body.pixelSize()) << "larger than the text around it";
        EXPECT_LE(shown.pixelSize(), 2 * body.pixelSize()) << "but in proportion to it";
        EXPECT_TRUE(heading->font().bold());
    }
    QApplication::setFont(desktop);
    EXPECT_EQ(heading->text(), QStringLiteral("Thiết bị trong mạng"));
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
}

TEST_F(QtPageHostTest, RealClicksReachTheHandlerSetLast)
{
    ASSERT_TRUE(exposed());
    struct Case {
        const char* why;
        int id;
    };
    const Case cases[] = {{"refresh", 2}, {"check for updates", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto* button = page.as<ButtonBase>(c.id);
        ASSERT_TRUE(button);
        int first = 0;
        int second = 0;
        button->SetClick([&] { ++first; });
        button->SetClick([&] { ++second; });
        auto* widget = host.widget()->findChild<QAbstractButton*>(c.id == 2 ? "btnUpdateList" : "btnCheckUpdate");
        QTest::mouseClick(widget, Qt::LeftButton);
        EXPECT_EQ(first, 0) << "setting replaces the handler";
        EXPECT_EQ(second, 1);
    }
}

TEST_F(QtPageHostTest, KeyReleasesOfTheWindowArriveAsVirtualKeys)
{
    ASSERT_TRUE(exposed());
    std::vector<int> keys;
    host.SetKeyUp([&](int key) { keys.push_back(key); });
    struct Case {
        const char* why;
        Qt::Key key;
        int virtualKey;
    };
    const Case cases[] = {
        {"full-screen key", Qt::Key_F11, 122},
        {"its neighbours", Qt::Key_F10, 121},
        {"", Qt::Key_F12, 123},
        {"a letter", Qt::Key_A, 65},
        {"a key without a number matches nothing", Qt::Key_VolumeUp, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        keys.clear();
        // Through the window system path, as a real keyboard delivers it.
        QTest::keyRelease(host.widget()->windowHandle(), c.key);
        EXPECT_EQ(keys, std::vector<int>{c.virtualKey}) << "one release, one call";
    }

    // Focus inside the list must not swallow the release.
    host.widget()->findChild<QListView*>("listViewDevices")->setFocus();
    keys.clear();
    QTest::keyRelease(host.widget()->windowHandle(), Qt::Key_F11);
    EXPECT_EQ(keys, std::vector<int>{122});
}

TEST_F(QtPageHostTest, PanelShowsTheDeviceAsPlainTextWithoutControls)
{
    host.ShowDevice({.name = "a&amp;<b>b</b>", .realName = QStringLiteral("tamble") + QChar(0), .address = "10.0.0.9"});
    auto* details = host.widget()->findChild<QtDeviceDetails*>("textDetails");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->lines().mid(0, 3), (QStringList{QString::fromUtf8("Tên hiển thị a&amp;<b>b</b>"),
                                                         QString::fromUtf8("Tên thiết bị tamble"),
                                                         QString::fromUtf8("Địa chỉ 10.0.0.9")}))
        << "markup shows as it is, and the NUL is not drawn";
    EXPECT_FALSE(details->document()->toHtml().contains("<b>b</b>")) << "never read as markup";
    for (auto* label : host.widget()->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(QtPageHostTest, EveryControlHasAnAccessibleName)
{
    host.ShowDevice({.name = "Hall", .realName = "tamble", .address = "10.0.0.9"});
    for (auto* widget : host.widget()->findChildren<QWidget*>()) {
        const bool control = widget->inherits("QAbstractButton") || widget->inherits("QAbstractItemView") ||
                             widget->inherits("QAbstractScrollArea") || widget->inherits("QLabel");
        if (!control || widget->objectName().startsWith("caption") || widget->objectName().startsWith("qt_"))
            continue;
        // A line the device does not need is hidden, and so is read by nobody.
        if (widget->isHidden() && widget->parentWidget() && !widget->parentWidget()->isHidden())
            continue;
        // Named by its text, which the page sets (StatusIsPlainTextThatAScreenReaderReadsByItsText).
        if (widget->objectName() == "labelStatus")
            continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        // What a screen reader is told, whether set by name or taken from the text.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).isEmpty());
    }
}

// The details are one read-only text that a screen reader reads line by
// line, each value after its caption, and its sentences as they are; what a
// device does not have takes no line, and the next device's lines replace
// the last one's.
TEST_F(QtPageHostTest, TheDetailsAreOneReadOnlyTextOfCaptionedLines)
{
    const DevicePanel foreign{.name = QString::fromUtf8("Phòng họp"),
                              .realName = QStringLiteral("ruskel") + QChar(0),
                              .address = "192.168.1.100",
                              .mac = "02:00:5e:10:00:01",
                              .vendor = QString::fromUtf16(u"địa chỉ MAC ngẫu nhiên hoặc tự đặt"),
                              .interfaceName = "eth1",
                              .console = QString::fromUtf8("Từ chối kết nối"),
                              .previousName = QString::fromUtf8("Trước đây: Hall"),
                              .earlier = QString::fromUtf8("Địa chỉ trước: 10.0.0.4\nTên trước: Kho"),
                              .duplicate = QString::fromUtf8("Địa chỉ trùng trên eth1 và eth2"),
                              .subnetNote = "note",
                              .routeAdd = "sudo ip route add 192.168.1.100/32 dev eth1",
                              .routeRemove = "sudo ip route del 192.168.1.100/32 dev eth1"};
    host.ShowDevice(foreign);
    auto* details = host.widget()->findChild<QtDeviceDetails*>("textDetails");
    ASSERT_TRUE(details);
    const QStringList read = {
        QString::fromUtf8("Tên hiển thị Phòng họp"),
        QString::fromUtf8("Tên thiết bị ruskel"),
        QString::fromUtf8("Địa chỉ 192.168.1.100"),
        QString::fromUtf8("Địa chỉ MAC 02:00:5e:10:00:01"),
        QString::fromUtf16(u"Nhà sản xuất địa chỉ MAC ngẫu nhiên hoặc tự đặt"),
        QString::fromUtf8("Giao diện mạng eth1"),
        QString::fromUtf8("Trang quản trị Từ chối kết nối"),
        QString::fromUtf8("Trước đây: Hall"),
        QString::fromUtf8("Địa chỉ trước: 10.0.0.4"),
        QString::fromUtf8("Tên trước: Kho"),
        QString::fromUtf8("Địa chỉ trùng trên eth1 và eth2"),
        "note",
        "sudo ip route add 192.168.1.100/32 dev eth1",
        QString::fromUtf8("Gỡ đường đi khi xong sudo ip route del 192.168.1.100/32 dev eth1"),
    };
    EXPECT_EQ(details->lines(), read);
    EXPECT_FALSE(host.widget()->findChild<QWidget*>("btnCopyRoute")->isHidden()) << "the command can be copied";

    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(details);
    ASSERT_TRUE(text && text->textInterface());
    EXPECT_EQ(text->text(QAccessible::Name), QString::fromUtf8("Thông tin thiết bị"));
    EXPECT_TRUE(text->state().readOnly);
    EXPECT_TRUE(text->state().focusable) << "Tab reaches it";
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), read.join(u'\n'))
        << "what a screen reader reads is what is shown";
    EXPECT_EQ(text->textInterface()->cursorPosition(), 0) << "reading starts at the first line";

    host.ShowDevice({.name = "Hall", .address = "10.77.0.10", .mac = QString::fromUtf8("—")});
    EXPECT_EQ(details->lines().size(), 7) << "nothing of the previous device stays";
    EXPECT_EQ(details->lines().at(3), QString::fromUtf8("Địa chỉ MAC —"));
    EXPECT_TRUE(host.widget()->findChild<QWidget*>("btnCopyRoute")->isHidden());
}

// A reader on the fourth line stays there when the console's check ends
// under them; the same device again changes nothing; another device, shown
// while the focus is elsewhere, is read from its top.
TEST_F(QtPageHostTest, TheDetailsKeepTheReadersLineWhileAValueChanges)
{
    ASSERT_TRUE(exposed());
    page.as<QtScrollViewer>(4)->SetVisibility(Visibility::Visible);
    auto* details = host.widget()->findChild<QtDeviceDetails*>("textDetails");
    DevicePanel checking{.name = "Hall", .realName = "tamble", .address = "10.0.0.9", .mac = "02:00:5e:10:00:01",
                         .vendor = "—", .interfaceName = "eth0", .console = QString::fromUtf8("Đang kiểm tra…")};
    host.ShowDevice(checking);
    details->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->hasFocus(); }, 5000));
    for (int down = 0; down < 3; ++down)
        QTest::keyClick(details, Qt::Key_Down);
    ASSERT_EQ(details->textCursor().blockNumber(), 3);

    DevicePanel checked = checking;
    checked.console = QString::fromUtf8("Trả lời HTTP 200 sau 3 ms");
    host.ShowDevice(checked);
    EXPECT_EQ(details->lines().at(6), QString::fromUtf8("Trang quản trị Trả lời HTTP 200 sau 3 ms"));
    EXPECT_EQ(details->textCursor().blockNumber(), 3) << "the reader keeps their line";

    const int revision = details->document()->revision();
    host.ShowDevice(checked);
    EXPECT_EQ(details->document()->revision(), revision) << "nothing to tell a screen reader";

    host.widget()->findChild<QListView*>("listViewDevices")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details->hasFocus(); }, 5000));
    host.ShowDevice({.name = "Kho", .address = "10.0.0.10"});
    EXPECT_EQ(details->textCursor().blockNumber(), 0) << "another device is read from its first line";
}

// The details ask for the height their lines need at the panel's width, up
// to a cap, and give it back for a shorter device; beyond it they scroll
// inside themselves. A long name wraps within the width.
TEST_F(QtPageHostTest, TheDetailsAskForTheirLinesHeightAndWrapWithinTheirWidth)
{
    ASSERT_TRUE(exposed());
    page.as<QtScrollViewer>(4)->SetVisibility(Visibility::Visible);
    auto* details = host.widget()->findChild<QtDeviceDetails*>("textDetails");
    const DevicePanel plain{.name = "Hall", .realName = "tamble", .address = "10.0.0.9", .mac = "—", .vendor = "—",
                            .interfaceName = "eth0", .console = QString::fromUtf8("Từ chối kết nối")};
    DevicePanel foreign = plain;
    foreign.previousName = QString::fromUtf8("Trước đây: Kho");
    foreign.duplicate = QString::fromUtf8("Địa chỉ trùng trên eth0 và eth1. Trình duyệt sẽ mở thiết bị trên eth0.");
    foreign.subnetNote = QString::fromUtf8("Thiết bị ở ngoài mạng con của máy (eth0: 10.0.0.0/8). Để mở trang quản "
                                           "trị, thêm tạm một đường đi:");
    foreign.routeAdd = "sudo ip route add 192.168.1.100/32 dev eth0";
    foreign.routeRemove = "sudo ip route del 192.168.1.100/32 dev eth0";
    const auto asked = [&](const DevicePanel& device) {
        host.ShowDevice(device);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        return details->sizeHint().height();
    };
    const int plainAsked = asked(plain);
    EXPECT_GT(asked(foreign), plainAsked) << "a longer device asks for more room";
    EXPECT_EQ(asked(plain), plainAsked) << "a shorter one gives it back";
    EXPECT_LT(details->minimumSizeHint().height(), plainAsked) << "on a small window it gives room up and scrolls";

    const struct {
        const char* why;
        QString text;
    } names[] = {
        {"one word with no place to break", "tamble" + QString("W").repeated(300)},
        {"many words", QString("Phong hop ").repeated(40)},
        {"right-to-left letters", QString::fromUtf16(u"مرحبا ").repeated(40)},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.why);
        host.ShowDevice({.name = c.text, .realName = "tamble", .address = "10.0.0.9"});
        QApplication::processEvents();
        EXPECT_LE(details->document()->idealWidth(), details->viewport()->width()) << "nothing runs out of the width";
        EXPECT_GT(details->document()->firstBlock().layout()->lineCount(), 3) << "the name wraps onto several lines";
    }
}

TEST(QtApplicationView, EntersAndLeavesFullScreenOfTheWindow)
{
    QWidget window;
    window.show();
    QtApplicationView view(window);
    EXPECT_FALSE(view.IsFullScreenMode());
    EXPECT_TRUE(view.TryEnterFullScreenMode());
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(view.IsFullScreenMode());
    view.ExitFullScreenMode();
    EXPECT_FALSE(view.IsFullScreenMode());
}

// The panel's two fields: named and labelled by their captions as its values
// are, typed into as plain text, and left with Tab like any other field.
TEST_F(QtPageHostTest, TheNoteAndSiteNameFieldsAreLabelledTypedAndLeft)
{
    const struct {
        const char* field;
        const char* caption;
    } fields[] = {{"editNote", "Ghi chú"}, {"editSiteName", "Tên mạng"}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        auto* widget = host.widget()->findChild<QWidget*>(f.field);
        ASSERT_TRUE(widget);
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(widget);
        EXPECT_EQ(value->text(QAccessible::Name), QString::fromUtf8(f.caption));
        QStringList labelledBy;
        for (const auto& [other, relation] : value->relations(QAccessible::Label))
            labelledBy << other->text(QAccessible::Name);
        EXPECT_EQ(labelledBy, QStringList{QString::fromUtf8(f.caption)});
    }

    ASSERT_TRUE(exposed());
    host.ShowDevice({.name = QStringLiteral("Kho")});
    page.as<QtScrollViewer>(4)->SetVisibility(Visibility::Visible);
    TextField& note = host.controls()->note();
    int edits = 0;
    int finished = 0;
    note.SetEdited([&] { ++edits; });
    note.SetEditingFinished([&] { ++finished; });
    note.SetText(QStringLiteral("<b>cũ</b>"));
    EXPECT_EQ(edits, 0) << "a note shown is no edit";
    note.SetEnabled(true);

    auto* edit = host.widget()->findChild<QPlainTextEdit*>("editNote");
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("tu 2")); // QTest types ASCII only
    EXPECT_EQ(note.Text(), QStringLiteral("<b>cũ</b>\ntu 2")) << "Enter starts a line; markup stays text";
    EXPECT_GE(edits, 4);
    EXPECT_EQ(finished, 0);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_FALSE(edit->hasFocus()) << "Tab leaves the field";
    EXPECT_EQ(finished, 1);
}
