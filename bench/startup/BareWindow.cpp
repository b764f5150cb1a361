// The yardstick for korvane's start-up: a bare Qt Widgets window of the same
// size that shows itself and quits, printing its peak memory (VmHWM) as it goes.

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(480, 720);
    window.show();
    QTimer::singleShot(0, &window, [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    std::fputs((line + '\n').constData(), stdout);
        QCoreApplication::quit();
    });
    return application.exec();
}
