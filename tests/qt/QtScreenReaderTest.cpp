// What the Qt backends hand a screen reader: the roles it looks for, the
// announcement it presents wherever the focus is, the list's current row when
// focus enters the list, and the selected device's values, never the last one's.

#include "platform/qt/QtDeviceDetails.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtListView.h"
#include "platform/qt/QtNotification.h"
#include "platform/qt/QtPageHost.h"
#include "platform/qt/QtStatusLabel.h"
#include "platform/qt/QtTextBlock.h"
#include "platform/qt/QtWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using namespace korvane::platform;

namespace {

// One accessibility event as a client would receive it.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    int child;
    QString name;
};

std::vector<Heard>* heard = nullptr;

void record(QAccessibleEvent* event)
{
    if (!heard)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    heard->push_back({event->type(), event->object(), event->child(), iface ? iface->text(QAccessible::Name) : QString()});
}

// Records every event sent while it lives, as the bridge to the bus would get them.
class QtScreenReaderTest : public testing::Test {
protected:
    QtScreenReaderTest()
    {
        heard = &events;
        QAccessible::installUpdateHandler(record);
        // The bridge turns active once it has reached the accessibility bus.
        EXPECT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 30000)) << "no accessibility bridge";
    }
    ~QtScreenReaderTest() override
    {
        QAccessible::installUpdateHandler(nullptr);
        heard = nullptr;
    }

    std::vector<Heard> of(QAccessible::Event type) const
    {
        std::vector<Heard> found;
        for (const Heard& event : events) {
            if (event.type == type)
                found.push_back(event);
        }
        return found;
    }

    std::vector<Heard> events;
};

class NoConnections final : public ComponentConnector {
public:
    void Connect(int, UIElement*) override {}
};

} // namespace

TEST(QtScreenReaderRoles, EachWidgetHasTheRoleAScreenReaderLooksFor)
{
    QtWindow window;
    QWidget otherWindow;
    otherWindow.setObjectName(QStringLiteral("someWindow"));
    QtStatusLabel status;
    const struct {
        QWidget* widget;
        QAccessible::Role role;
        const char* reason;
    } cases[] = {
        {&window.widget(), QAccessible::Window, "the main window is a frame, found by its title"},
        {&status, QAccessible::StatusBar, "the status line answers the command that reads the status bar"},
        {&status.notification(), QAccessible::Notification, "what it announces is presented wherever the focus is"},
        {&otherWindow, QAccessible::Client, "a widget that is not korvane's window keeps Qt's role"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), c.role);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window.widget())->text(QAccessible::Name), "korvane")
        << "named by its title";
}

TEST_F(QtScreenReaderTest, AnAnnouncementShowsTheNotificationEachTimeAndNothingOnScreen)
{
    QWidget window;
    auto* label = new QtStatusLabel(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(label);
    window.show();
    QtTextBlock status(*label);
    events.clear();
    status.SetText(QStringLiteral("Tìm thấy 2 thiết bị"));
    status.Announce(QStringLiteral("Tìm thấy 2 thiết bị"));
    status.Announce(QStringLiteral("Tìm thấy 2 thiết bị"));

    const auto shown = of(QAccessible::ObjectShow);
    ASSERT_EQ(shown.size(), 2u) << "the same result again is said again; setting the text shows nothing";
    for (const Heard& event : shown) {
        EXPECT_EQ(event.object, &label->notification());
        EXPECT_EQ(event.name, QStringLiteral("Tìm thấy 2 thiết bị")) << "its name is what is said";
    }
    EXPECT_TRUE(label->notification().isHidden()) << "the label shows the text already";
    EXPECT_EQ(label->notification().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), "Tìm thấy 2 thiết bị");
}

TEST_F(QtScreenReaderTest, FocusEnteringTheListEndsOnItsCurrentRow)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* view = new QListView(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(field);
    window.layout()->addWidget(view);
    QtListView list(*view);
    struct : ItemsSource {
        std::size_t Count() const override { return 2; }
        ListItem ItemAt(std::size_t index) const override
        {
            return index == 0 ? ListItem{"tamble", "10.0.0.2"} : ListItem{"Kho", "10.0.0.3", "ruskel", true};
        }
    } source;
    list.SetItemsSource(&source);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    events.clear();

    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto focus = of(QAccessible::Focus);
        return !focus.empty() && focus.back().object == view && focus.back().child == 0;
    }, 5000)) << "a screen reader would say the list, not its row";
    const auto focus = of(QAccessible::Focus);
    EXPECT_EQ(focus.back().name, "tamble, 10.0.0.2") << "the row by name and address";

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Description), "") << "the name holds the address already";
    EXPECT_EQ(rows->child(1)->text(QAccessible::Description), "10.0.0.3 · không phản hồi") << "only the mark adds";
}

TEST(QtScreenReaderFilter, TheListTellsWhatItsFilterShowsOfWhatItHolds)
{
    QListView view;
    QtListView list(view);
    struct : ItemsSource {
        std::size_t Count() const override { return items.size(); }
        ListItem ItemAt(std::size_t index) const override { return items.at(index); }
        std::vector<ListItem> items{{"tamble", "10.0.0.2", "tamble"}, {"Kho", "10.0.0.3", "ruskel"}};
    } source;
    list.SetItemsSource(&source);
    std::vector<std::tuple<QString, std::size_t, std::size_t>> told;
    list.SetFilterChanged([&](const QString& text, std::size_t shown, std::size_t listed) {
        told.emplace_back(text, shown, listed);
    });

    list.setFilterText(QStringLiteral("KHO"));
    list.setFilterText(QStringLiteral("KHO"));
    source.items.push_back({"Kho 2", "10.0.0.4", "ruskel"});
    list.ItemsAppended();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() >= 2; }, 5000)) << "rows that reach a filtered view";
    list.setFilterText(QString());
    source.items.push_back({"vispen", "10.0.0.5", "vispen"});
    list.ItemsAppended();
    QTest::qWait(2 * QtListView::UpdateIntervalMs); // a flush that must tell nothing: none is awaited
    using Told = std::tuple<QString, std::size_t, std::size_t>;
    EXPECT_EQ(told, (std::vector<Told>{{"KHO", 1, 2}, {"KHO", 2, 3}, {"", 3, 3}}))
        << "once per text, and rows arriving unfiltered change no filter result";
}

TEST_F(QtScreenReaderTest, ThePanelsValuesAreTheNewDevicesAfterTheSelectionMoves)
{
    QtDispatcher dispatcher;
    QtPageHost host(dispatcher);
    NoConnections page;
    host.LoadComponent(page);
    host.ShowDevice({.name = QStringLiteral("Bếp"), .realName = QStringLiteral("tamble"), .address = QStringLiteral("10.0.0.2")});
    auto* details = host.widget()->findChild<QtDeviceDetails*>(QStringLiteral("textDetails"));
    ASSERT_TRUE(details);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(details);
    ASSERT_TRUE(iface && iface->textInterface());
    const auto read = [&] { return iface->textInterface()->text(0, iface->textInterface()->characterCount()); };
    // A client reads it, as it would to speak the first device.
    EXPECT_TRUE(read().contains("10.0.0.2"));
    events.clear();

    host.ShowDevice({.name = QStringLiteral("Kho"), .realName = QStringLiteral("ruskel"), .address = QStringLiteral("10.0.0.3")});
    EXPECT_TRUE(read().contains("10.0.0.3"));
    EXPECT_FALSE(read().contains("10.0.0.2"));
    bool textTold = false;
    for (const auto type : {QAccessible::TextInserted, QAccessible::TextUpdated, QAccessible::TextRemoved})
        for (const Heard& event : of(type))
            textTold = textTold || event.object == details;
    EXPECT_TRUE(textTold) << "a client that cached the old text is told it changed";
    EXPECT_EQ(iface->textInterface()->cursorPosition(), 0) << "reading the new device starts at its first line";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // As a screen reader starts it: Qt's bridge turns active once the
    // accessibility bus is there, and nothing else on this session starts it.
    QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
    return RUN_ALL_TESTS();
}
