#pragma once

#include "platform/Page.h"
#include "platform/qt/QtDeviceFilterModel.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>

#include <cstdint>
#include <memory>

class QListView;

class QModelIndex;
class QPoint;
class QTimer;

namespace korvane::platform {

class QtDeviceListModel;

// The device list on a QListView, through a filter the user types. Rows the
// source gains and rows that change reach the view together, at most once an
// update interval. Binding resets the model; Qt's selection model then drops its
// selection without a signal, so the drop is reported here.
class QtListView final : public ListView {
public:
    explicit QtListView(QListView& view);
    ~QtListView() override;

    QtListView(const QtListView&) = delete;
    QtListView& operator=(const QtListView&) = delete;

    void SetItemsSource(const ItemsSource* source) override;
    void ItemsAppended() override;
    void ItemChanged(std::size_t index) override;
    void ItemsChanged(std::size_t first, std::size_t last) override;
    std::optional<std::size_t> SelectedIndex() const override;
    bool Select(std::size_t index) override;
    void SetSelectionChanged(std::function<void()> handler) override;
    void SetItemInvoked(std::function<void()> handler) override;
    void SetCopyRequested(std::function<void()> handler) override;
    void SetContextCommands(std::vector<ListCommand> commands) override;
    void SetFilterChanged(std::function<void(const QString&, std::size_t, std::size_t)> handler) override;

    // Shows only the rows that hold the text; empty shows all.
    void setFilterText(const QString& text);
    // Shows the rows in this order; the selection stays on its device.
    void setOrder(QtDeviceFilterModel::Order order);

    QListView& widget() const { return view_; }
    // The context menu while it is open.
    QMenu* contextMenu() const { return menu_; }

    // The longest a change waits for the view, in milliseconds: several
    // frames, since each update repaints every visible row and the scroll
    // bar, and a list that grows ten times a second reads as live.
    static constexpr int UpdateIntervalMs = 100;

private:
    class Input;

    void raiseSelectionChanged() const;
    void scheduleFlush();
    void flush();
    void showSections();
    void noteInsertion(int first);
    void layOutWithoutRepaint();
    void announceChanged(std::size_t first, std::size_t last);
    void announceCurrent();
    void raiseFilterChanged() const;
    // The current row, selected if it was not: what the user's key acts on.
    bool selectCurrent();
    // From the keyboard: on the current row, starting on its first entry.
    void openAtCurrent();
    void openContextMenu(const QModelIndex& row, const QPoint& globalPosition, bool fromKeyboard);

    QListView& view_;
    // Before the models: the view may still report a selection change while
    // they are being destroyed.
    std::function<void()> selectionChanged_;
    std::function<void()> itemInvoked_;
    std::function<void()> copyRequested_;
    std::vector<ListCommand> commands_;
    std::function<void(const QString&, std::size_t, std::size_t)> filterChanged_;
    QString filterText_;
    std::unique_ptr<QtDeviceListModel> model_;
    std::unique_ptr<QtDeviceFilterModel> filter_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<QTimer> flushTimer_;
    QElapsedTimer sinceFlush_;
    std::size_t changedFirst_ = SIZE_MAX;
    std::size_t changedLast_ = 0;
    bool insertedInSight_ = false;
    QPointer<QMenu> menu_;
};

} // namespace korvane::platform
