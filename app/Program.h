#pragma once

#include "app/XamlUserType.h"

#include <QStringList>

namespace korvane::platform {
class ApplicationModel;
}

namespace korvane {

// The program's entry. `createMainPage` is how the composition root builds
// the main page with its services; the frame asks for it by type.
class Program {
public:
    Program() = delete;

    // The process's arguments as texts, the program's name first.
    static QStringList argumentsOf(int argc, char** argv);

    // Builds the argument list, runs Main and returns 0 when it returns.
    static int entry(int argc, char** argv, platform::ApplicationModel& model, Activator createMainPage);

    // Runs the application until it ends. The arguments are not used: the
    // host hands the launch's own to the application object.
    static void Main(const QStringList& args, platform::ApplicationModel& model, Activator createMainPage);
};

} // namespace korvane
