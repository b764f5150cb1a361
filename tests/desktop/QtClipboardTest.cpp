#include "platform/desktop/QtClipboard.h"

#include "EventWait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace korvane::platform;

namespace {

// Another program reads the clipboard while this one keeps serving it from
// its event loop.
std::optional<QString> readByAnotherProgram(const char* selection)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QString::fromLatin1(selection)});
    if (!waitFor([&] { return xclip.state() == QProcess::NotRunning; }))
        return std::nullopt;
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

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
