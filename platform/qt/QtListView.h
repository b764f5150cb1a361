#pragma once

#include "platform/Page.h"

#include <memory>

class QListView;

namespace korvane::platform {

class QtDeviceListModel;

// The device list on a QListView. Binding resets the model; Qt's selection
// model then drops its selection without a signal, so the drop is reported here.
class QtListView final : public ListView {
public:
    explicit QtListView(QListView& view);
    ~QtListView() override;

    QtListView(const QtListView&) = delete;
    QtListView& operator=(const QtListView&) = delete;

    void SetItemsSource(const ItemsSource* source) override;
    std::optional<std::size_t> SelectedIndex() const override;
    void SetSelectionChanged(std::function<void()> handler) override;

    QListView& widget() const { return view_; }

private:
    void raiseSelectionChanged() const;

    QListView& view_;
    // Before the model: the view may still report a selection change while
    // the model is being destroyed.
    std::function<void()> selectionChanged_;
    std::unique_ptr<QtDeviceListModel> model_;
};

} // namespace korvane::platform
