#include "app/App.h"

#include "app/XamlTypeInfoProvider.h"

#include <stdexcept>

namespace korvane {

using namespace platform;

App::App(ApplicationHost& host, Activator createMainPage) : host_(host), createMainPage_(std::move(createMainPage))
{
    InitializeComponent();
    host_.SetSuspending([this](SuspendingEventArgs& e) { OnSuspending(e); });
}

App::~App() = default;

void App::InitializeComponent()
{
    // The application object has no markup of its own.
    if (!_contentLoaded)
        _contentLoaded = true;
}

void App::OnLaunched(const LaunchActivatedEventArgs& e)
{
    Window& window = host_.Current();
    auto* rootFrame = dynamic_cast<Frame*>(window.Content());
    if (!rootFrame) {
        auto frame = host_.CreateFrame();
        frame->SetNavigationFailed([this](const NavigationFailedEventArgs& failure) { OnNavigationFailed(failure); });
        rootFrame = frame.get();
        window.SetContent(std::move(frame));
    }

    if (e.PrelaunchActivated)
        return;

    // The page does not read the argument string; a failure arrives through
    // NavigationFailed.
    if (!rootFrame->Content())
        rootFrame->Navigate(XamlTypeInfoProvider::MainPageType, e.Arguments);
    window.Activate();
}

void App::OnNavigationFailed(const NavigationFailedEventArgs& e)
{
    throw std::runtime_error(QStringLiteral("Failed to load Page %1").arg(e.SourcePageType.Name).toStdString());
}

void App::OnSuspending(SuspendingEventArgs& e)
{
    // Nothing is kept between runs, so there is nothing to save.
    e.suspendingOperation.GetDeferral()->Complete();
}

std::shared_ptr<XamlType> App::GetXamlType(const TypeName& type)
{
    return provider().GetXamlTypeByType(type);
}

std::shared_ptr<XamlType> App::GetXamlType(const QString& fullName)
{
    return provider().GetXamlTypeByName(fullName);
}

std::vector<XmlnsDefinition> App::GetXmlnsDefinitions()
{
    return {};
}

XamlTypeInfoProvider& App::provider()
{
    if (!_provider)
        _provider = std::make_unique<XamlTypeInfoProvider>(createMainPage_);
    return *_provider;
}

} // namespace korvane
