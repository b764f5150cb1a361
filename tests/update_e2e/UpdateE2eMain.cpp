#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The desktop's browser for this run: a script that writes down the address
// it is given. xdg-open finds it through BROWSER, and through a default web
// handler in a desktop database of its own when a display is set; nothing of
// the machine's own desktop is reachable.
bool installRecorder(const QTemporaryDir& home)
{
    const QString record = home.filePath(QStringLiteral("launched.txt"));
    const QString recorder = home.filePath(QStringLiteral("bin/record-browser"));
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    if (!QDir().mkpath(home.filePath(QStringLiteral("bin"))) || !QDir().mkpath(applications)
        || !QDir().mkpath(home.filePath(QStringLiteral("config"))) || !QDir().mkpath(home.filePath(QStringLiteral("none"))))
        return false;

    QFile script(recorder);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(record) + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile desktop(applications + QStringLiteral("/record-browser.desktop"));
    if (!desktop.open(QIODevice::WriteOnly))
        return false;
    desktop.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + QFile::encodeName(recorder)
                  + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    desktop.close();

    QFile defaults(home.filePath(QStringLiteral("config/mimeapps.list")));
    if (!defaults.open(QIODevice::WriteOnly))
        return false;
    defaults.write("[Default Applications]\nx-scheme-handler/http=record-browser.desktop\n"
                   "x-scheme-handler/https=record-browser.desktop\n");
    defaults.close();

    qputenv("KORVANE_TEST_LAUNCH_RECORD", QFile::encodeName(record));
    qputenv("BROWSER", QFile::encodeName(recorder));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "DISPLAY", "WAYLAND_DISPLAY"})
        qunsetenv(name);
    return true;
}

} // namespace

// Everything the environment needs is set here, before any thread runs.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid() || !installRecorder(home)) {
        std::fprintf(stderr, "cannot set up the recording browser\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
