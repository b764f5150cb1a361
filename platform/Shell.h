#pragma once

// The application model as the shell sees it: the host that runs the UI
// thread and delivers launches and suspension, the window with its content,
// the navigation frame, and the type descriptions a frame creates pages from.
// All of it is used on the UI thread only.

#include "platform/Page.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::platform {

// A type identity: its full name and what kind of type it is.
enum class TypeKind { Primitive, Metadata, Custom };

struct TypeName {
    QString Name;
    TypeKind Kind = TypeKind::Custom;

    friend bool operator==(const TypeName&, const TypeName&) = default;
};

// A description of one type the markup or a frame names.
class XamlType {
public:
    virtual ~XamlType() = default;

    virtual QString FullName() const = 0;
    virtual TypeName UnderlyingType() const = 0;

    // None for platform types.
    virtual std::shared_ptr<XamlType> BaseType() const = 0;

    // A type of the application itself rather than of the platform.
    virtual bool IsLocalType() const = 0;

    // A new instance, or none when the platform makes instances of this type.
    virtual std::unique_ptr<UIElement> ActivateInstance() const = 0;
};

struct XmlnsDefinition {
    QString XmlNamespace;
    QString Namespace;
};

// Answers the frame and the markup loader with type descriptions.
class XamlMetadataProvider {
public:
    virtual ~XamlMetadataProvider() = default;

    // None for a type or name that is not registered.
    virtual std::shared_ptr<XamlType> GetXamlType(const TypeName& type) = 0;
    virtual std::shared_ptr<XamlType> GetXamlType(const QString& fullName) = 0;

    virtual std::vector<XmlnsDefinition> GetXmlnsDefinitions() = 0;
};

struct LaunchActivatedEventArgs {
    bool PrelaunchActivated = false;
    QString Arguments; // the launch argument string
};

struct NavigationFailedEventArgs {
    TypeName SourcePageType; // the page that failed to load
};

class SuspendingDeferral {
public:
    virtual ~SuspendingDeferral() = default;
    // Tells the host the application is ready to be suspended.
    virtual void Complete() = 0;
};

class SuspendingOperation {
public:
    virtual ~SuspendingOperation() = default;
    // Suspension waits until the deferral is completed.
    virtual std::shared_ptr<SuspendingDeferral> GetDeferral() = 0;
};

struct SuspendingEventArgs {
    SuspendingOperation& suspendingOperation;
};

// Shows one page at a time; the page is created from its type description.
class Frame : public UIElement {
public:
    // Creates the page of `sourcePageType` through the application's type
    // registry and makes it the content. A failure is reported through the
    // NavigationFailed handler and gives false.
    virtual bool Navigate(const TypeName& sourcePageType, const QString& parameter) = 0;

    // The page shown, or none.
    virtual UIElement* Content() const = 0;

    // One handler; setting replaces it. An exception thrown by the handler is
    // an unhandled error of the application (see ApplicationModel).
    virtual void SetNavigationFailed(std::function<void(const NavigationFailedEventArgs&)> handler) = 0;
};

// The application's one window.
class Window {
public:
    virtual ~Window() = default;

    // Any element, a frame included, or none.
    virtual UIElement* Content() const = 0;

    // The window owns its content; setting destroys what was there.
    virtual void SetContent(std::unique_ptr<UIElement> content) = 0;

    // Shows the window, raised and focused.
    virtual void Activate() = 0;
};

// The application object: what the host calls on it.
class Application : public XamlMetadataProvider {
public:
    // Called on the UI thread for every launch activation, prelaunch included.
    virtual void OnLaunched(const LaunchActivatedEventArgs& args) = 0;
};

// The host side of the application object.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;

    // The window of the application.
    virtual Window& Current() = 0;

    // A new frame whose navigation creates pages through the application
    // object's type descriptions.
    virtual std::unique_ptr<Frame> CreateFrame() = 0;

    // Raised on the UI thread when the application is about to be suspended.
    // One handler; setting replaces it.
    virtual void SetSuspending(std::function<void(SuspendingEventArgs&)> handler) = 0;
};

using ApplicationInitializationCallback = std::function<std::unique_ptr<Application>(ApplicationHost& host)>;

// Runs the application.
//
// Start creates the UI thread's loop, calls `callback` once on it to create
// the application object and calls OnLaunched with the process's launch (not
// a prelaunch; Arguments are the process's arguments after the program name,
// joined by single spaces). It returns when the application ends.
//
// One process runs per user: when another is already running, Start hands
// it this launch (its argument string) and returns without calling
// `callback`; the running process delivers it through OnLaunched as a user
// launch.
//
// An exception that escapes a handler or override called by the host is an
// unhandled error: the host logs its message under lcApp as critical and
// ends the process abnormally (std::abort), as an uncaught exception does.
class ApplicationModel {
public:
    virtual ~ApplicationModel() = default;

    virtual void Start(ApplicationInitializationCallback callback) = 0;
};

} // namespace korvane::platform
