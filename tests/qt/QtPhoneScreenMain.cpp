#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for the whole run, offscreen, on one phone-size screen
// (360x640, phone-screen.json).
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KORVANE_PHONE_SCREEN);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
