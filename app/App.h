#pragma once

#include "app/XamlUserType.h"
#include "platform/Shell.h"

#include <memory>

namespace korvane {

class XamlTypeInfoProvider;

// The application object: keeps one navigation frame in the window, shows
// the main page in it and acknowledges suspension. UI thread only.
class App final : public platform::Application {
public:
    App(platform::ApplicationHost& host, Activator createMainPage);
    ~App() override;

    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void InitializeComponent();

    void OnLaunched(const platform::LaunchActivatedEventArgs& e) override;

    // Always throws std::runtime_error naming the page.
    [[noreturn]] void OnNavigationFailed(const platform::NavigationFailedEventArgs& e);

    void OnSuspending(platform::SuspendingEventArgs& e);

    std::shared_ptr<platform::XamlType> GetXamlType(const platform::TypeName& type) override;
    std::shared_ptr<platform::XamlType> GetXamlType(const QString& fullName) override;
    std::vector<platform::XmlnsDefinition> GetXmlnsDefinitions() override;

    bool ContentLoaded() const { return _contentLoaded; }

private:
    XamlTypeInfoProvider& provider();

    platform::ApplicationHost& host_;
    Activator createMainPage_;
    bool _contentLoaded = false;
    std::unique_ptr<XamlTypeInfoProvider> _provider;
};

} // namespace korvane
