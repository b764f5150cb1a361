// Takes the single instance in the folder given and serves it until killed,
// printing "running" once it does: a korvane for a test to kill with SIGKILL.

#include "platform/qt/QtSingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    korvane::platform::QtSingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (!instance.claimOrHandOver(QString()))
        return 1;
    std::puts("running");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
