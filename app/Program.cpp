#include "app/Program.h"

#include "app/App.h"

namespace korvane {

QStringList Program::argumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int index = 0; index < argc; ++index)
        args.append(QString::fromLocal8Bit(argv[index]));
    return args;
}

int Program::entry(int argc, char** argv, platform::ApplicationModel& model, Activator createMainPage)
{
    Main(argumentsOf(argc, argv), model, std::move(createMainPage));
    return 0;
}

void Program::Main(const QStringList&, platform::ApplicationModel& model, Activator createMainPage)
{
    model.Start([createMainPage = std::move(createMainPage)](platform::ApplicationHost& host) {
        return std::make_unique<App>(host, createMainPage);
    });
}

} // namespace korvane
