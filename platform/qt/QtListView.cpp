#include "platform/qt/QtListView.h"

#include "platform/qt/QtDeviceItemDelegate.h"
#include "platform/qt/QtDeviceListModel.h"

#include <QItemSelectionModel>
#include <QListView>

namespace korvane::platform {

QtListView::QtListView(QListView& view) : view_(view), model_(std::make_unique<QtDeviceListModel>())
{
    // Without uniform sizes the view measures every row on each reset; at ten
    // thousand rows one addition then costs several frames.
    view_.setUniformItemSizes(true);
    view_.setSelectionMode(QAbstractItemView::SingleSelection);
    view_.setSelectionBehavior(QAbstractItemView::SelectRows);
    view_.setItemDelegate(new QtDeviceItemDelegate(&view_));
    view_.setModel(model_.get());
    // The model is the connection's context: once it is gone, nothing reaches this object.
    QObject::connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, model_.get(),
                     [this] { raiseSelectionChanged(); });
}

// Touches no widget: the view may already be gone with its window.
QtListView::~QtListView() = default;

void QtListView::SetItemsSource(const ItemsSource* source)
{
    const bool hadSelection = view_.selectionModel()->hasSelection();
    model_->setSource(source);
    if (hadSelection)
        raiseSelectionChanged();
}

std::optional<std::size_t> QtListView::SelectedIndex() const
{
    const auto rows = view_.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

void QtListView::SetSelectionChanged(std::function<void()> handler)
{
    selectionChanged_ = std::move(handler);
}

void QtListView::raiseSelectionChanged() const
{
    if (selectionChanged_)
        selectionChanged_();
}

} // namespace korvane::platform
