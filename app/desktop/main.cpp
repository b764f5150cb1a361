// The composition root: the Qt application, the real backends and the shell.

#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/desktop/DesktopIdentity.h"
#include "app/desktop/MainPageElement.h"
#include "libs/INet.h"
#include "libs/VendorLookup.h"
#include "platform/curl/DeferredHttpClientFactory.h"
#include "platform/desktop/QtClipboard.h"
#include "platform/desktop/DbusDesktopNotifications.h"
#include "platform/desktop/QtMessageDialogs.h"
#include "platform/desktop/QtSettingsFile.h"
#include "platform/desktop/XdgLauncher.h"
#include "platform/linux/LinuxConsoleProbe.h"
#include "platform/linux/LinuxGatewayResolver.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/LinuxRouteLookup.h"
#include "platform/linux/LocalFileReader.h"
#include "platform/linux/SaveFileWriter.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "platform/package/BuildPackage.h"
#include "platform/qt/QtApplicationHost.h"
#include "platform/qt/QtApplicationModel.h"
#include "platform/qt/QtDialogTranslation.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtFocusRingStyle.h"
#include "platform/qt/QtSingleInstance.h"
#include "platform/qt/QtTerminationSignals.h"
#include "platform/qt/QtWindow.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "platform/threads/ThreadWorkerPool.h"
#include "services/models/DeviceFactsReader.h"
#include "services/models/SiteFinder.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStyle>

#include <cstdio>

using namespace korvane;
using namespace korvane::platform;

int main(int argc, char** argv)
{
    // Answered before the QApplication exists, which would need a display.
    const CommandLineOutcome command =
        CommandLine::parse(Program::argumentsOf(argc, argv), BuildPackage::versionText());
    if (!command.startWindow) {
        std::fputs(command.standardOutput.toLocal8Bit().constData(), stdout);
        std::fputs(command.standardError.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("korvane"));
    // The desktop's style (or the one asked for), with a focus ring that stays visible.
    QApplication::setStyle(new QtFocusRingStyle(QApplication::style()->name()));
    QtDialogTranslation::install(QStringLiteral(KORVANE_QT_TRANSLATION_FROM_EXECUTABLE));

    // Declared first so that it goes last: every worker below hands its
    // results to the UI thread through it until it has been joined.
    QtDispatcher dispatcher;

    // The HTTP stack loads at the first update check, not here.
    DeferredHttpClientFactory http(DeferredHttpClientFactory::besideExecutable(KORVANE_CURL_MODULE_FROM_EXECUTABLE));
    XdgLauncher launcher;
    QtClipboard clipboard;
    QtMessageDialogs dialogs;
    BuildPackage package;
    ThreadWorkerPool pool;
    DesktopIdentity::applyInBackground(pool, dispatcher);
    KeLibs::INet net(pool, http);
    QtSettingsFile settings(QtSettingsFile::defaultFolder());
    DbusDesktopNotifications notifications([] { return QDBusConnection::sessionBus(); }, QGuiApplication::desktopFileName());
    SaveFileWriter writer(pool);

    QtApplicationModel model(QCoreApplication::arguments(), QtSingleInstance::defaultFolder());
    // An open dialog is a window of its own and would keep the process
    // running after the main window closed: close every one, then end.
    QtTerminationSignals terminate([&model, &dialogs] {
        dialogs.closeAll();
        if (auto* host = model.host())
            host->window().widget().close();
        QCoreApplication::quit();
    });

    // The makers' registry is read at the first device with a MAC address, on the pool.
    const auto vendors = std::make_shared<KeLibs::VendorLookup>(std::make_shared<LocalFileReader>());
    const auto consoles = std::make_shared<LinuxConsoleProbe>(KeLibs::INet::UAGENT.toLatin1());
    auto createMainPage = [&]() -> std::unique_ptr<UIElement> {
        QWidget& window = model.host()->window().widget();
        auto network = std::make_shared<LinuxNetworkInformation>();
        auto facts = std::make_shared<const KeServices::Models::DeviceFactsReader>(network, network, vendors);
        auto routes = std::make_shared<LinuxRouteLookup>();
        auto sites = std::make_shared<const KeServices::Models::SiteFinder>(network, routes, network,
                                                                         std::make_shared<LinuxGatewayResolver>(network));
        auto element = std::make_unique<MainPageElement>(MainPageElement::Services{
            dispatcher, window, std::make_unique<UdpDatagramSocket>(), std::move(network),
            ui::ConsoleDesktop{launcher, clipboard, dialogs},
            ui::UpdateCheckContext{package, net, dispatcher, BuildPackage::UPDATE_BASE_URL()}, std::move(facts), &pool,
            consoles, std::move(routes), std::move(sites)});
        element->setFeatures(std::make_unique<PageFeatures>(
            element->page(), window, *element->host().controls(),
            PageFeatures::Services{settings, notifications, writer, dialogs, [] {
                                       return std::make_unique<sqlite::SqliteDeviceHistory>(
                                           sqlite::historyFolderOfEnvironment());
                                   }}));
        return element;
    };
    const int code = Program::entry(argc, argv, model, createMainPage);
    // A fetch still waiting on a silent server would otherwise hold the exit
    // for its whole time-out while the pool is joined.
    http.cancelAll();
    return code;
}
