#include "tests/ui/FakePageHost.h"

#include <algorithm>
#include <utility>

namespace korvane::tests {

void FakeScrollViewer::SetVisibility(platform::Visibility visibility)
{
    visibility_ = visibility;
    ++changes;
}

void FakeListView::SetItemsSource(const platform::ItemsSource* source)
{
    bindings.push_back(source);
    source_ = source;
    if (!source && selected_) {
        selected_.reset();
        raise();
    }
}

void FakeListView::SetSelectionChanged(std::function<void()> handler)
{
    selectionChanged_ = std::move(handler);
}

void FakeListView::ItemsChanged(std::size_t first, std::size_t last)
{
    for (std::size_t index = first; index <= last; ++index)
        changed.push_back(index);
}

bool FakeListView::Select(std::size_t index)
{
    if (!source_ || index >= source_->Count())
        return false;
    select(index);
    return true;
}

void FakeListView::select(std::size_t row)
{
    selected_ = row;
    raise();
}

void FakeListView::invoke() const
{
    if (invoked_)
        invoked_();
}

void FakeListView::copy() const
{
    if (copy_)
        copy_();
}

void FakeListView::filter(const QString& text, std::size_t shown, std::size_t listed) const
{
    if (filterChanged_)
        filterChanged_(text, shown, listed);
}

const std::vector<platform::ListCommand>& FakeListView::openMenu(std::size_t row)
{
    if (selected_ != row)
        select(row);
    return commands_;
}

std::vector<platform::ListItem> FakeListView::rows() const
{
    std::vector<platform::ListItem> rows;
    if (!source_)
        return rows;
    for (std::size_t row = 0; row < source_->Count(); ++row)
        rows.push_back(source_->ItemAt(row));
    return rows;
}

void FakeListView::raise() const
{
    if (selectionChanged_)
        selectionChanged_();
}

FakePageHost::FakePageHost(platform::Dispatcher& dispatcher, Markup markup) : dispatcher_(dispatcher), markup_(markup)
{
}

void FakePageHost::LoadComponent(platform::ComponentConnector& page)
{
    ++loads;
    if (loading)
        loading();
    if (markup_ == Markup::Empty)
        return;
    page.Connect(1, &grid);
    page.Connect(2, &updateList);
    page.Connect(3, &list);
    page.Connect(4, &panel);
    page.Connect(5, &console);
    page.Connect(6, &checkUpdate);
    page.Connect(7, &status);
    page.Connect(8, &copyRoute);
}

void FakePageHost::SetKeyUp(std::function<void(int virtualKey)> handler)
{
    keyUp_ = std::move(handler);
}

void FakePageHost::keyUp(int virtualKey) const
{
    if (keyUp_)
        keyUp_(virtualKey);
}

bool FakePageHost::press(const QString& keys) const
{
    for (const platform::KeyboardAccelerator& accelerator : accelerators) {
        if (std::find(accelerator.Keys.begin(), accelerator.Keys.end(), keys) == accelerator.Keys.end())
            continue;
        accelerator.Invoked();
        return true;
    }
    return false;
}

bool FakeApplicationView::TryEnterFullScreenMode()
{
    ++requests;
    fullScreen = true;
    return true;
}

void FakeApplicationView::ExitFullScreenMode()
{
    ++requests;
    fullScreen = false;
}

} // namespace korvane::tests
