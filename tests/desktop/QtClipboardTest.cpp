#include "platform/desktop/QtClipboard.h"

#include "XClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace korvane::platform;

namespace {

TEST(QtClipboard, AnotherProgramReadsWhatWasSetLast)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs a real X server (xvfb-run)";
    QtClipboard clipboard;
    const struct {
        const char* text;
        const char* reason;
    } rows[] = {
        {"http://192.168.1.20:8080/", "a console address"},
        {"http://10.0.0.7:8080/", "a later write replaces the earlier one"},
        {"Kh\xC3\xB4ng th\xE1\xBB\x83 m\xE1\xBB\x9F \xC4\x90\xC3\xB3ng", "non-ASCII text arrives as UTF-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        clipboard.SetText(QString::fromUtf8(row.text));
        EXPECT_EQ(readByAnotherProgram("clipboard"), QString::fromUtf8(row.text));
    }
}

TEST(QtClipboard, LeavesThePrimarySelectionAlone)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
    QtClipboard clipboard;
    clipboard.SetText(QStringLiteral("http://192.168.1.20:8080/"));
    EXPECT_EQ(readByAnotherProgram("primary"), QStringLiteral("selected"));
    EXPECT_EQ(readByAnotherProgram("clipboard"), QStringLiteral("http://192.168.1.20:8080/"));
}

} // namespace
