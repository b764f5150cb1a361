#include "tests/app/FakeShell.h"

#include <utility>

namespace korvane::tests {

using namespace platform;

FakeElement::FakeElement(std::function<void()> destroyed) : destroyed_(std::move(destroyed))
{
}

FakeElement::~FakeElement()
{
    if (destroyed_)
        destroyed_();
}

FakeFrame::FakeFrame(XamlMetadataProvider*& types) : types_(types)
{
}

bool FakeFrame::Navigate(const TypeName& sourcePageType, const QString& parameter)
{
    navigations.push_back({sourcePageType, parameter});
    auto type = types_ ? types_->GetXamlType(sourcePageType) : nullptr;
    auto page = type ? type->ActivateInstance() : nullptr;
    if (!page) {
        if (navigationFailed_)
            navigationFailed_(NavigationFailedEventArgs{sourcePageType});
        return false;
    }
    content_ = std::move(page);
    return true;
}

void FakeFrame::SetNavigationFailed(std::function<void(const NavigationFailedEventArgs&)> handler)
{
    navigationFailed_ = std::move(handler);
}

void FakeWindow::SetContent(std::unique_ptr<UIElement> content)
{
    content_ = std::move(content);
}

void FakeWindow::Activate()
{
    ++activations;
}

void FakeDeferral::Complete()
{
    ++completions;
}

std::shared_ptr<SuspendingDeferral> FakeSuspendingOperation::GetDeferral()
{
    ++deferrals;
    return deferral;
}

std::unique_ptr<Frame> FakeApplicationHost::CreateFrame()
{
    ++framesCreated;
    return std::make_unique<FakeFrame>(types);
}

void FakeApplicationHost::SetSuspending(std::function<void(SuspendingEventArgs&)> handler)
{
    suspending_ = std::move(handler);
}

bool FakeApplicationHost::suspend()
{
    const int before = suspension.deferral->completions;
    if (suspending_) {
        SuspendingEventArgs args{suspension};
        suspending_(args);
    }
    return suspension.deferral->completions == before + 1;
}

} // namespace korvane::tests
