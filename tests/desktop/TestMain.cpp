#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef KORVANE_TEST_PLATFORM
    // Also when CTest lists the tests, which runs without the tests' environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", KORVANE_TEST_PLATFORM);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
