#pragma once

#include "platform/Shell.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::tests {

// Some element other than a frame.
class FakeElement final : public platform::UIElement {
public:
    explicit FakeElement(std::function<void()> destroyed = {});
    ~FakeElement() override;

private:
    std::function<void()> destroyed_;
};

// Navigates as the platform's frame does: creates the page from its type
// description and shows it, or reports the failure.
class FakeFrame final : public platform::Frame {
public:
    explicit FakeFrame(platform::XamlMetadataProvider*& types);

    bool Navigate(const platform::TypeName& sourcePageType, const QString& parameter) override;
    platform::UIElement* Content() const override { return content_.get(); }
    void SetNavigationFailed(std::function<void(const platform::NavigationFailedEventArgs&)> handler) override;

    struct Navigation {
        platform::TypeName type;
        QString parameter;
    };
    std::vector<Navigation> navigations;

private:
    platform::XamlMetadataProvider*& types_;
    std::unique_ptr<platform::UIElement> content_;
    std::function<void(const platform::NavigationFailedEventArgs&)> navigationFailed_;
};

class FakeWindow final : public platform::Window {
public:
    platform::UIElement* Content() const override { return content_.get(); }
    void SetContent(std::unique_ptr<platform::UIElement> content) override;
    void Activate() override;

    int activations = 0;

private:
    std::unique_ptr<platform::UIElement> content_;
};

class FakeDeferral final : public platform::SuspendingDeferral {
public:
    void Complete() override;

    int completions = 0;
};

class FakeSuspendingOperation final : public platform::SuspendingOperation {
public:
    std::shared_ptr<platform::SuspendingDeferral> GetDeferral() override;

    std::shared_ptr<FakeDeferral> deferral = std::make_shared<FakeDeferral>();
    int deferrals = 0;
};

class FakeApplicationHost final : public platform::ApplicationHost {
public:
    platform::Window& Current() override { return window; }
    std::unique_ptr<platform::Frame> CreateFrame() override;
    void SetSuspending(std::function<void(platform::SuspendingEventArgs&)> handler) override;

    // Suspends the application; tells whether the handler completed the
    // deferral before it returned.
    bool suspend();

    FakeWindow window;
    // The application object, for the frames' navigation.
    platform::XamlMetadataProvider* types = nullptr;
    int framesCreated = 0;
    FakeSuspendingOperation suspension;

private:
    std::function<void(platform::SuspendingEventArgs&)> suspending_;
};

} // namespace korvane::tests
