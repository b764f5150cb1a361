#pragma once

#include <QListView>

namespace korvane::platform {

// The device list's view. Rows of one height cannot move when their data
// changes, so with uniform item sizes a change only repaints the rows: QListView
// lays every row out again, and its next paint redraws the whole viewport.
class QtDeviceListWidget : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

} // namespace korvane::platform
