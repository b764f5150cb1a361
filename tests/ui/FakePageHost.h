#pragma once

#include "platform/ApplicationView.h"
#include "platform/Page.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::tests {

class FakeGrid final : public platform::Grid {};

// Records every text it was given: each one is a new layout of the page.
class FakeTextBlock final : public platform::TextBlock {
public:
    void SetText(const QString& text) override { texts.push_back(text); }
    QString GetText() const override { return texts.empty() ? QString() : texts.back(); }
    void Announce(const QString& text) override { announced.push_back(text); }

    std::vector<QString> texts;
    std::vector<QString> announced;
};

class FakeScrollViewer final : public platform::ScrollViewer {
public:
    void SetVisibility(platform::Visibility visibility) override;
    platform::Visibility GetVisibility() const override { return visibility_; }

    int changes = 0;

private:
    platform::Visibility visibility_ = platform::Visibility::Collapsed;
};

// Clicks like a user; a button nobody wired does nothing.
template <class Base> class FakeClickable final : public Base {
public:
    void SetClick(std::function<void()> handler) override { click_ = std::move(handler); }
    void SetKeys(const platform::ControlKeys& keys) override { this->keys = keys; }
    void click() const
    {
        if (click_)
            click_();
    }

    bool wired() const { return static_cast<bool>(click_); }

    platform::ControlKeys keys;

private:
    std::function<void()> click_;
};

using FakeButton = FakeClickable<platform::Button>;
using FakeToggleButton = FakeClickable<platform::AppBarToggleButton>;

// Behaves as the real list: unbinding drops the selection and says so;
// appending and changing rows keep it.
class FakeListView final : public platform::ListView {
public:
    void SetItemsSource(const platform::ItemsSource* source) override;
    void ItemsAppended() override { ++appended; }
    void ItemChanged(std::size_t index) override { changed.push_back(index); }
    void ItemsChanged(std::size_t first, std::size_t last) override;
    std::optional<std::size_t> SelectedIndex() const override { return selected_; }
    bool Select(std::size_t index) override;
    void SetSelectionChanged(std::function<void()> handler) override;
    void SetItemInvoked(std::function<void()> handler) override { invoked_ = std::move(handler); }
    void SetCopyRequested(std::function<void()> handler) override { copy_ = std::move(handler); }
    void SetContextCommands(std::vector<platform::ListCommand> commands) override { commands_ = std::move(commands); }
    void SetFilterChanged(std::function<void(const QString&, std::size_t, std::size_t)> handler) override
    {
        filterChanged_ = std::move(handler);
    }

    // What a user does to a row.
    void select(std::size_t row);
    void invoke() const;
    void copy() const;
    // The user's filter text, and what the view then shows of what it holds.
    void filter(const QString& text, std::size_t shown, std::size_t listed) const;
    // The context menu opened on `row`, which selects it first.
    const std::vector<platform::ListCommand>& openMenu(std::size_t row);

    bool wired() const { return static_cast<bool>(selectionChanged_); }
    const platform::ItemsSource* source() const { return source_; }
    std::vector<platform::ListItem> rows() const;

    std::vector<const platform::ItemsSource*> bindings;
    int appended = 0;
    std::vector<std::size_t> changed;

private:
    void raise() const;

    const platform::ItemsSource* source_ = nullptr;
    std::optional<std::size_t> selected_;
    std::function<void()> selectionChanged_;
    std::function<void()> invoked_;
    std::function<void()> copy_;
    std::function<void(const QString&, std::size_t, std::size_t)> filterChanged_;
    std::vector<platform::ListCommand> commands_;
};

// Loads a markup of the eight connected elements, or of none.
class FakePageHost final : public platform::PageHost {
public:
    enum class Markup { Connected, Empty };

    explicit FakePageHost(platform::Dispatcher& dispatcher, Markup markup = Markup::Connected);

    void LoadComponent(platform::ComponentConnector& page) override;
    void SetKeyUp(std::function<void(int virtualKey)> handler) override;
    platform::Dispatcher& GetDispatcher() override { return dispatcher_; }
    void SetAccelerators(std::vector<platform::KeyboardAccelerator> accelerators) override
    {
        this->accelerators = std::move(accelerators);
    }
    void SetSearchKeys(const platform::ControlKeys& keys) override { searchKeys = keys; }

    // Releases a key within the page.
    void keyUp(int virtualKey) const;
    // Presses an accelerator of the window; false when none answers it.
    bool press(const QString& keys) const;

    std::vector<platform::KeyboardAccelerator> accelerators;
    platform::ControlKeys searchKeys;

    int loads = 0;
    // Called as the page builds its widgets.
    std::function<void()> loading;
    FakeGrid grid;
    FakeButton updateList;
    FakeListView list;
    FakeScrollViewer panel;
    FakeButton console;
    FakeToggleButton checkUpdate;
    FakeTextBlock status;
    FakeButton copyRoute;

private:
    platform::Dispatcher& dispatcher_;
    Markup markup_;
    std::function<void(int)> keyUp_;
};

class FakeApplicationView final : public platform::ApplicationView {
public:
    bool IsFullScreenMode() const override { return fullScreen; }
    bool TryEnterFullScreenMode() override;
    void ExitFullScreenMode() override;
    void TryConsolidate() override { ++closes; }

    bool fullScreen = false;
    int requests = 0;
    int closes = 0;
};

} // namespace korvane::tests
