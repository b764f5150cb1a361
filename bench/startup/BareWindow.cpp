// The yardstick for korvane's start-up: a bare Qt Widgets window of the same
// size that shows itself, says so on fd 3 and stays until it is ended.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(480, 720);
    window.show();
    QTimer::singleShot(0, &window, [] {
        const char ready = 1;
        if (::write(3, &ready, 1) != 1)
            QCoreApplication::exit(1);
    });
    return application.exec();
}
