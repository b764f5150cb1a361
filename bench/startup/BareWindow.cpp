// The yardsticks for korvane's start-up: a bare Qt Widgets window of the same
// size that shows and paints itself and quits, printing its peak memory
// (VmHWM) as it goes; with --label it holds one line of text, so that it pays
// for fonts and text shaping as every window with words does.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(480, 720);
    if (QCoreApplication::arguments().contains(QStringLiteral("--label")))
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Thiết bị trong mạng")));
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.repaint();
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    std::fputs((line + '\n').constData(), stdout);
        QCoreApplication::quit();
    });
    return application.exec();
}
