#pragma once

#include <QListView>

namespace korvane::platform {

// The device list's view. Rows of one height cannot move when their data
// changes, so with uniform item sizes a change only repaints the rows: QListView
// lays every row out again, and its next paint redraws the whole viewport.
// It asks for the rows it shows, from three to eight, and keeps one: where a
// window is short, the list and the panel under it give room up alike (a
// layout stretch would give the list only what the panel leaves), and the
// panel's details scroll.
class QtDeviceListWidget : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    int askedRows() const;
    static int askedFor(int shown);
    int heightOfRows(int rows) const;
    // Asks the layout again when the rows asked for change.
    void followRows(int rows);

    int askedRows_ = -1;
};

} // namespace korvane::platform
