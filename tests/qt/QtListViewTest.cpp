#include "platform/qt/QtListView.h"

#include "platform/qt/QtDeviceListModel.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QTest>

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

} // namespace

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
