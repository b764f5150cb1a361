#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for the whole run, offscreen: no display is needed.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
