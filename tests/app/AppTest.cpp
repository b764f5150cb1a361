#include "app/App.h"

#include "app/Program.h"
#include "tests/app/FakeShell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace korvane::tests {
namespace {

using platform::LaunchActivatedEventArgs;
using platform::TypeKind;
using platform::TypeName;

const QString MAIN_PAGE = QStringLiteral("korvane.MainPage");
const QString PAGE = QStringLiteral("Windows.UI.Xaml.Controls.Page");
const QString USER_CONTROL = QStringLiteral("Windows.UI.Xaml.Controls.UserControl");

// An application object over a fake host whose frames create pages through
// it; the pages are counted.
class AppRig {
public:
    AppRig()
        : app(host, [this] {
              ++pagesCreated;
              return failPages ? nullptr : std::make_unique<FakeElement>();
          })
    {
        host.types = &app;
    }

    FakeFrame* rootFrame() const { return dynamic_cast<FakeFrame*>(host.window.Content()); }

    FakeApplicationHost host;
    int pagesCreated = 0;
    bool failPages = false;
    App app;
};

struct Launch {
    bool prelaunch;
    QString arguments;
};

struct LaunchCase {
    bool foreignContent; // the window starts with something other than a frame
    std::vector<Launch> launches;
    int frames;
    int pages;
    int activations;
    const char* reason;
};

TEST(AppLaunch, KeepsOneFrameAndShowsThePageOnce)
{
    const LaunchCase cases[] = {
        {false, {{false, ""}}, 1, 1, 1, "first launch"},
        {false, {{false, ""}, {false, ""}}, 1, 1, 2, "second launch only activates"},
        {false, {{true, ""}}, 1, 0, 0, "prelaunch stops after placing the frame"},
        {false, {{true, ""}, {false, ""}}, 1, 1, 1, "user launch after a prelaunch shows the page"},
        {false, {{true, ""}, {true, ""}}, 1, 0, 0, "two prelaunches, one frame"},
        {false, {{false, ""}, {true, ""}}, 1, 1, 1, "prelaunch of a running application does nothing"},
        {true, {{false, ""}}, 1, 1, 1, "other content is replaced by a frame"},
        {false, {{false, "--open 10.0.0.1"}}, 1, 1, 1, "arguments change nothing"},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.reason);
        AppRig rig;
        bool foreignDestroyed = false;
        if (c.foreignContent)
            rig.host.window.SetContent(std::make_unique<FakeElement>([&] { foreignDestroyed = true; }));

        for (const Launch& launch : c.launches)
            rig.app.OnLaunched(LaunchActivatedEventArgs{launch.prelaunch, launch.arguments});

        EXPECT_EQ(rig.host.framesCreated, c.frames);
        EXPECT_EQ(rig.pagesCreated, c.pages);
        EXPECT_EQ(rig.host.window.activations, c.activations);
        EXPECT_EQ(foreignDestroyed, c.foreignContent);
        FakeFrame* frame = rig.rootFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Content() != nullptr, c.pages == 1);
        ASSERT_EQ(frame->navigations.size(), static_cast<std::size_t>(c.pages));
        for (const auto& navigation : frame->navigations) {
            EXPECT_EQ(navigation.type, (TypeName{MAIN_PAGE, TypeKind::Custom}));
            // Handed on unread.
            EXPECT_EQ(navigation.parameter, c.launches.back().arguments);
        }
    }
}

TEST(AppLaunch, AFailedNavigationRaisesAnErrorNamingThePage)
{
    AppRig rig;
    rig.failPages = true;
    try {
        rig.app.OnLaunched(LaunchActivatedEventArgs{false, ""});
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to load Page korvane.MainPage");
    }
    EXPECT_EQ(rig.host.window.activations, 0);
}

TEST(AppLifecycle, SuspensionCompletesAtOnce)
{
    AppRig rig;
    EXPECT_TRUE(rig.app.ContentLoaded());
    EXPECT_TRUE(rig.host.suspend());
    EXPECT_TRUE(rig.host.suspend());
    EXPECT_EQ(rig.host.suspension.deferrals, 2);
}

TEST(AppTypes, RegisteredNamesResolveToOneCachedDescriptionEach)
{
    AppRig rig;
    auto mainPage = rig.app.GetXamlType(MAIN_PAGE);
    ASSERT_NE(mainPage, nullptr);
    EXPECT_EQ(rig.app.GetXamlType(MAIN_PAGE), mainPage);
    EXPECT_EQ(rig.app.GetXamlType(TypeName{MAIN_PAGE, TypeKind::Custom}), mainPage);
    EXPECT_EQ(mainPage->FullName(), MAIN_PAGE);
    EXPECT_TRUE(mainPage->IsLocalType());

    // Describing the page described its base, and that description is kept.
    auto base = mainPage->BaseType();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->FullName(), PAGE);
    EXPECT_EQ(rig.app.GetXamlType(PAGE), base);
    EXPECT_EQ(rig.app.GetXamlType(TypeName{PAGE, TypeKind::Metadata}), base);

    auto userControl = rig.app.GetXamlType(TypeName{USER_CONTROL, TypeKind::Metadata});
    ASSERT_NE(userControl, nullptr);
    EXPECT_EQ(rig.app.GetXamlType(USER_CONTROL), userControl);

    for (const auto& platformType : {base, userControl}) {
        SCOPED_TRACE(platformType->FullName().toStdString());
        EXPECT_EQ(platformType->BaseType(), nullptr);
        EXPECT_FALSE(platformType->IsLocalType());
        EXPECT_EQ(platformType->ActivateInstance(), nullptr);
    }

    EXPECT_EQ(rig.pagesCreated, 0);
    EXPECT_NE(mainPage->ActivateInstance(), nullptr);
    EXPECT_EQ(rig.pagesCreated, 1);
}

TEST(AppTypes, UnregisteredNamesAndTypesGiveNothing)
{
    AppRig rig;
    const QString names[] = {
        "", "korvane.mainpage", "MainPage", "korvane.MainPage ", "KeServices.Models.DeviceModels",
        "Windows.UI.Xaml.Controls.Grid",
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(rig.app.GetXamlType(name), nullptr);
    }
    const TypeName types[] = {
        {"", TypeKind::Custom},
        {MAIN_PAGE, TypeKind::Metadata}, // a name with the wrong kind is another type
        {PAGE, TypeKind::Custom},
        {"korvane.Other", TypeKind::Custom},
    };
    for (const TypeName& type : types) {
        SCOPED_TRACE(type.Name.toStdString());
        EXPECT_EQ(rig.app.GetXamlType(type), nullptr);
    }
    // Misses leave the registry as it was.
    auto mainPage = rig.app.GetXamlType(MAIN_PAGE);
    ASSERT_NE(mainPage, nullptr);
    EXPECT_EQ(mainPage->UnderlyingType(), (TypeName{MAIN_PAGE, TypeKind::Custom}));
    EXPECT_EQ(rig.app.GetXamlType(TypeName{MAIN_PAGE, TypeKind::Metadata}), nullptr);
    EXPECT_TRUE(rig.app.GetXmlnsDefinitions().empty());
}

// Runs the application once with one launch, as the platform would.
class OneLaunchModel final : public platform::ApplicationModel {
public:
    void Start(platform::ApplicationInitializationCallback callback) override
    {
        auto app = callback(host);
        host.types = app.get();
        app->OnLaunched(LaunchActivatedEventArgs{false, "a b"});
        started = true;
        shown = host.window.Content() && dynamic_cast<FakeFrame&>(*host.window.Content()).Content();
    }

    FakeApplicationHost host;
    bool started = false;
    bool shown = false;
};

TEST(ProgramEntry, RunsTheApplicationAndReturnsZero)
{
    OneLaunchModel model;
    int pages = 0;
    char name[] = "korvane";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(Program::entry(1, argv, model, [&] {
                  ++pages;
                  return std::make_unique<FakeElement>();
              }),
              0);
    EXPECT_TRUE(model.started);
    EXPECT_TRUE(model.shown);
    EXPECT_EQ(pages, 1);
}

} // namespace
} // namespace korvane::tests
