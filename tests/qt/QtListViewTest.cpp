#include "platform/qt/QtListView.h"

#include "platform/qt/QtDeviceItemDelegate.h"
#include "platform/qt/QtDeviceListModel.h"
#include "platform/qt/QtDeviceListWidget.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

using namespace korvane::platform;

namespace {

class VectorSource final : public ItemsSource {
public:
    std::size_t Count() const override { return items.size(); }
    ListItem ItemAt(std::size_t index) const override { return items.at(index); }

    std::vector<ListItem> items;
};

class QtListViewTest : public testing::Test {
protected:
    QtListViewTest()
    {
        source.items = {{"tamble", "10.0.0.2"}, {"Hall", "10.0.0.3"}, {"vispen", "10.0.0.4"}};
        view.resize(360, 400);
        view.show();
        list.SetSelectionChanged([this] {
            ++selectionChanges;
            lastSelected = list.SelectedIndex();
        });
    }

    // A real click on the row, as a person selects it.
    void clickRow(int row)
    {
        const QRect rect = view.visualRect(view.model()->index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    }

    QString shown(int row, int role = Qt::DisplayRole) const
    {
        return view.model()->index(row, 0).data(role).toString();
    }

    VectorSource source;
    QListView view;
    QtListView list{view};
    int selectionChanges = 0;
    std::optional<std::size_t> lastSelected;
};

// Paint events of the rows' viewport: each one draws every row it covers.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

    int paints = 0;
};

} // namespace

TEST_F(QtListViewTest, RowsAppendedBelowTheViewportRepaintNoVisibleRow)
{
    struct Case {
        int listed;
        int appended;
        bool repaints;
        const char* reason;
    };
    const Case cases[] = {
        {1, 2, true, "the new rows show in the empty part of the viewport"},
        {60, 5, false, "a full viewport: only the scroll bar changes"},
        {60, 1, false, "one row below a full viewport"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        source.items.clear();
        for (int i = 0; i < test.listed; ++i)
            source.items.push_back({QString("tamble-%1").arg(i), QString("10.0.%1.2").arg(i)});
        list.SetItemsSource(&source);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.scrollToTop();
        // Qt's first layout with a vertical scroll bar measures the rows as
        // wide as the viewport without it, and shows a horizontal bar too.
        view.doItemsLayout();
        view.doItemsLayout();
        // Until the binding is painted.
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        for (int round = 0; round == 0 || (counter.paints > 0 && round < 20); ++round) {
            counter.paints = 0;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(counter.paints, 0);
        const int rangeBefore = view.verticalScrollBar()->maximum();
        for (int i = 0; i < test.appended; ++i)
            source.items.push_back({QString("vispen-%1").arg(i), QString("10.1.%1.2").arg(i)});
        list.ItemsAppended();
        const int rows = test.listed + test.appended;
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->rowCount() == rows; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !test.repaints || counter.paints > 0 || view.verticalScrollBar()->maximum() > rangeBefore; },
            5000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        view.viewport()->removeEventFilter(&counter);

        EXPECT_EQ(counter.paints > 0, test.repaints);
        if (!test.repaints) {
            EXPECT_GT(view.verticalScrollBar()->maximum(), rangeBefore) << "the scroll bar counts the new rows";
            view.scrollToBottom();
            EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.model()->index(rows - 1, 0))))
                << "the new rows are laid out where scrolling reaches them";
        }
    }
}

// Counts the view's layouts of every row.
class LayoutCountingView final : public QtDeviceListWidget {
public:
    void doItemsLayout() override
    {
        ++layouts;
        QtDeviceListWidget::doItemsLayout();
    }

    int layouts = 0;
};

TEST(QtDeviceListWidget, AChangedRowIsDrawnAgainWithoutLayingTheListOutUnlessRowsDifferInHeight)
{
    struct Case {
        bool uniform;
        bool laysOut;
        const char* reason;
    };
    const Case cases[] = {
        {true, false, "rows of one height stay where they are: drawn again, not laid out"},
        {false, true, "a row whose height follows its data may move the rows below it"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        VectorSource source;
        source.items = {{"tamble", "10.0.0.2"}, {"Hall", "10.0.0.3"}, {"vispen", "10.0.0.4"}};
        LayoutCountingView view;
        view.resize(360, 400);
        QtListView list{view};
        view.setUniformItemSizes(test.uniform);
        list.SetItemsSource(&source);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        for (int round = 0; round == 0 || (counter.paints > 0 && round < 20); ++round) {
            counter.paints = 0;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        view.layouts = 0;

        source.items[1].Detail = "10.0.0.3 · Trả lời HTTP 200 sau 3 ms";
        list.ItemChanged(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "the changed row is drawn again";
        QCoreApplication::processEvents();
        view.viewport()->removeEventFilter(&counter);

        EXPECT_EQ(view.model()->index(1, 0).data(QtDeviceListModel::DetailRole).toString(), source.items[1].Detail);
        EXPECT_EQ(view.layouts > 0, test.laysOut);
    }
}

TEST_F(QtListViewTest, RebindingDropsTheSelectionAndReportsIt)
{
    list.SetItemsSource(&source);
    clickRow(1);
    ASSERT_EQ(selectionChanges, 1);
    ASSERT_EQ(lastSelected, std::optional<std::size_t>(1));

    list.SetItemsSource(nullptr);
    EXPECT_EQ(selectionChanges, 2) << "Qt clears the selection on reset without a signal";
    EXPECT_EQ(lastSelected, std::nullopt);
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_FALSE(view.selectionModel()->hasSelection());

    list.SetItemsSource(&source);
    EXPECT_EQ(selectionChanges, 2) << "nothing was selected, so nothing changed";
    EXPECT_EQ(list.SelectedIndex(), std::nullopt);
    EXPECT_EQ(view.model()->rowCount(), 3);
}

TEST_F(QtListViewTest, ReadsTheSourceInPlaceInItsOrder)
{
    list.SetItemsSource(&source);
    source.items.push_back({"ruskel", "10.0.0.5"});
    list.SetItemsSource(nullptr);
    list.SetItemsSource(&source);
    ASSERT_EQ(view.model()->rowCount(), 4);
    EXPECT_EQ(shown(0), "tamble");
    EXPECT_EQ(shown(3), "ruskel");
    EXPECT_EQ(shown(3, QtDeviceListModel::DetailRole), "10.0.0.5");
    EXPECT_EQ(shown(3, Qt::AccessibleTextRole), "ruskel, 10.0.0.5");
}

TEST_F(QtListViewTest, DeselectingAReportedRowReportsNoSelection)
{
    list.SetItemsSource(&source);
    clickRow(2);
    ASSERT_EQ(lastSelected, std::optional<std::size_t>(2));
    const QRect rect = view.visualRect(view.model()->index(2, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    EXPECT_EQ(selectionChanges, 2);
    EXPECT_EQ(lastSelected, std::nullopt);
}

namespace {

using Order = QtDeviceFilterModel::Order;

ListItem device(QString name, QString address, QString model, QString link)
{
    return {name, address, model, false, {}, model, link};
}

class QtListViewOrderTest : public QtListViewTest {
protected:
    QtListViewOrderTest()
    {
        source.items = {device("Kho", "10.0.0.10", "ruskel", "eth2"), device(QString::fromUtf8("bếp"), "10.0.0.9", "tamble", "eth1"),
                        device("Hall", "10.0.0.2", "vispen", "eth1")};
        list.SetItemsSource(&source);
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(); ++row)
            names << shown(row);
        return names;
    }

    // Rows that arrive or change reach the view at its next flush.
    bool shownBecome(const QStringList& names)
    {
        return QTest::qWaitFor([&] { return shownNames() == names; }, 5000);
    }
};

} // namespace

TEST_F(QtListViewOrderTest, EachOrderKeepsTheSelectionOnItsDevice)
{
    clickRow(0);
    ASSERT_EQ(list.SelectedIndex(), std::optional<std::size_t>(0));
    const QString bep = QString::fromUtf8("bếp");
    struct Case {
        Order order;
        QStringList names;
        const char* reason;
    };
    const Case cases[] = {
        {Order::Name, {bep, "Hall", "Kho"}, "by name, ignoring letter case"},
        {Order::Address, {"Hall", bep, "Kho"}, "by number: 10.0.0.9 before 10.0.0.10"},
        {Order::Model, {"Kho", bep, "Hall"}, "by model code"},
        {Order::Interface, {bep, "Hall", "Kho"}, "by link; one link in the order found"},
        {Order::Found, {"Kho", bep, "Hall"}, "back to the order found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const int changes = selectionChanges;
        list.setOrder(c.order);
        EXPECT_EQ(shownNames(), c.names);
        EXPECT_EQ(list.SelectedIndex(), std::optional<std::size_t>(0)) << "still the device the user chose";
        const auto selected = view.selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front().data().toString(), "Kho");
        EXPECT_EQ(view.currentIndex().data().toString(), "Kho") << "the keys go on from it";
        EXPECT_EQ(selectionChanges, changes) << "the device did not change";
    }
}

TEST_F(QtListViewOrderTest, RowsThatArriveOrChangeTakeTheirPlaceUnderTheFilter)
{
    list.setOrder(Order::Address);
    source.items.push_back(device("Cổng", "10.0.0.5", "tamble", "eth1"));
    source.items.push_back(device("Lạ", "fe80::1", "tamble", "eth1"));
    list.ItemsAppended();
    EXPECT_TRUE(shownBecome({"Hall", QString::fromUtf8("Cổng"), QString::fromUtf8("bếp"), "Kho", QString::fromUtf8("Lạ")}))
        << shownNames().join(u',').toStdString() << ": an address that is no IPv4 one goes last";

    list.setOrder(Order::Name);
    source.items[0].Title = "An";
    list.ItemChanged(0);
    EXPECT_TRUE(shownBecome({"An", QString::fromUtf8("bếp"), QString::fromUtf8("Cổng"), "Hall", QString::fromUtf8("Lạ")}))
        << shownNames().join(u',').toStdString() << ": a renamed device moves to its new place";

    list.setFilterText("10.0.0.");
    EXPECT_EQ(shownNames(), (QStringList{"An", QString::fromUtf8("bếp"), QString::fromUtf8("Cổng"), "Hall"}));
}

TEST_F(QtListViewTest, SelectsARowByIndexAsAClickWouldUnlessTheFilterHidesIt)
{
    list.SetItemsSource(&source);
    source.items.push_back({"ruskel", "10.0.0.5"});
    list.ItemsAppended(); // not yet in the view until the next flush
    ASSERT_TRUE(list.Select(3));
    EXPECT_EQ(lastSelected, std::optional<std::size_t>(3));
    EXPECT_EQ(selectionChanges, 1);

    list.setFilterText("Hall");
    EXPECT_FALSE(list.Select(0)) << "hidden by the filter";
    EXPECT_FALSE(list.Select(9)) << "no such row";
    ASSERT_TRUE(list.Select(1));
    EXPECT_EQ(lastSelected, std::optional<std::size_t>(1));
}

// A note is the user's own text of several lines: shown as plain text in the
// tooltip, read in the description, and found by the filter.
TEST_F(QtListViewTest, ARowsNoteIsItsTooltipPartOfItsDescriptionAndFound)
{
    source.items[1].Note = QStringLiteral("Tủ <b>2</b>\nhàng\u202e 3");
    source.items[2].Marks = {QStringLiteral("ngoài mạng con")};
    source.items[2].Note = QStringLiteral("cổng sau");
    list.SetItemsSource(&source);

    EXPECT_EQ(shown(1, QtDeviceListModel::NoteRole), QStringLiteral("Tủ <b>2</b>\nhàng 3"))
        << "lines kept, direction marks dropped";
    const QString tip = shown(1, Qt::ToolTipRole);
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << "so the tooltip never guesses";
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;2&lt;/b&gt;"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("<br"))) << "the line break shows: " << tip.toStdString();
    EXPECT_TRUE(shown(0, Qt::ToolTipRole).isEmpty()) << "no note, no tooltip";

    EXPECT_EQ(shown(1, Qt::AccessibleDescriptionRole), QStringLiteral("Ghi chú: Tủ <b>2</b> hàng 3"));
    EXPECT_EQ(shown(2, Qt::AccessibleDescriptionRole), QStringLiteral("10.0.0.4 · ngoài mạng con. Ghi chú: cổng sau"));

    list.setFilterText(QStringLiteral("HÀNG 3"));
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(shown(0), "Hall");
}

namespace {

// A source whose absent rows the history remembers, as the page's is.
class SectionedSource final : public ItemsSource {
public:
    std::size_t Count() const override { return items.size(); }
    ListItem ItemAt(std::size_t index) const override { return items.at(index); }
    bool Sectioned() const override { return sectioned; }

    std::vector<ListItem> items;
    bool sectioned = false;
};

ListItem absent(const QString& name, const QString& address)
{
    ListItem item{name, address};
    item.Marks = {QString::fromUtf8("lần cuối: 24/12/2026 18:05")};
    item.Absent = true;
    item.Section = QString::fromUtf8("Không thấy lần này (2)");
    return item;
}

} // namespace

TEST_F(QtListViewOrderTest, AbsentRowsStayBelowTheAnsweringOnesUnderTheirHeadingInEveryOrder)
{
    SectionedSource remembered;
    remembered.items = {{"Kho", "10.0.0.10"}, absent("Bếp", "10.0.0.3"), absent("An", "10.0.0.4")};
    ListItem hidden = absent("Cũ", "10.0.0.5");
    hidden.Hidden = true;
    remembered.items.push_back(hidden);
    remembered.sectioned = true;
    list.SetItemsSource(&remembered);
    remembered.items.push_back({"Hall", "10.0.0.2"}); // answered after the search ended
    list.ItemsAppended();
    const QString bep = QString::fromUtf8("Bếp");
    EXPECT_TRUE(shownBecome({"Kho", "Hall", bep, "An"}))
        << shownNames().join(u',').toStdString() << ": found order, absent rows last, the hidden one not at all";

    EXPECT_FALSE(QtDeviceItemDelegate::headsSection(view.model()->index(1, 0)));
    EXPECT_TRUE(QtDeviceItemDelegate::headsSection(view.model()->index(2, 0)));
    EXPECT_FALSE(QtDeviceItemDelegate::headsSection(view.model()->index(3, 0)));
    EXPECT_GT(view.visualRect(view.model()->index(2, 0)).height(), view.visualRect(view.model()->index(1, 0)).height())
        << "room for the heading";
    EXPECT_EQ(view.visualRect(view.model()->index(3, 0)).height(), view.visualRect(view.model()->index(1, 0)).height());
    EXPECT_EQ(shown(3, Qt::AccessibleDescriptionRole),
              QString::fromUtf8("Không thấy lần này (2). 10.0.0.4 · lần cuối: 24/12/2026 18:05"));

    list.setOrder(Order::Name);
    EXPECT_EQ(shownNames(), (QStringList{"Hall", "Kho", "An", bep})) << "by name within each group";
    list.setOrder(Order::Address);
    EXPECT_EQ(shownNames(), (QStringList{"Hall", "Kho", bep, "An"}));

    // One that answers moves up among the answering rows.
    list.setOrder(Order::Found);
    remembered.items[2].Absent = false;
    remembered.items[2].Section.clear();
    list.ItemChanged(2);
    EXPECT_TRUE(shownBecome({"Kho", "An", "Hall", bep})) << shownNames().join(u',').toStdString();
}
