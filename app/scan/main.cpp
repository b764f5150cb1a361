// korvane-scan: the composition root of the command-line scanner.

#include "app/scan/ExitStatus.h"
#include "app/scan/OutputFailureText.h"
#include "app/scan/ScanOptions.h"
#include "app/scan/ScanRun.h"
#include "libs/INet.h"
#include "libs/VendorLookup.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxConsoleProbe.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/LocalFileReader.h"
#include "platform/linux/StandardOutputWatch.h"
#include "platform/linux/StandardStreams.h"
#include "platform/linux/TerminationSignalThread.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "platform/package/BuildPackage.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteHistoryReader.h"
#include "services/models/DeviceFactsReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <unistd.h>

using namespace korvane;

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

bool showsBold()
{
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && !std::getenv("NO_COLOR") && term && std::strcmp(term, "dumb") != 0;
}

// Standard output is closed here, so that a failure of its last flush or of
// the close itself (a full disk, a network file system) changes the status.
int closingOutput(int status)
{
    errno = 0;
    if (std::fclose(stdout) == 0 || status == scan::OutputNotWritten)
        return status;
    print(stderr, QStringLiteral("korvane-scan: %1\n").arg(scan::outputFailureText(errno != 0 ? errno : EIO)));
    return scan::OutputNotWritten;
}

QString versionText()
{
    const auto version = platform::BuildPackage().Version();
    return QStringLiteral("korvane-scan %1.%2.%3.%4\n")
        .arg(version.Major)
        .arg(version.Minor)
        .arg(version.Build)
        .arg(version.Revision);
}

} // namespace

int main(int argc, char** argv)
{
    platform::holdClosedStandardStreams();
    // Before any thread: every thread inherits the blocked signals.
    std::mutex runMutex;
    scan::ScanRun* run = nullptr;
    platform::TerminationSignalThread terminationSignals([&](int signal) {
        std::lock_guard lock(runMutex);
        if (!run)
            std::_Exit(128 + signal);
        run->stop();
    });
    const auto setRun = [&](scan::ScanRun* current) {
        std::lock_guard lock(runMutex);
        run = current;
    };

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-scan"));
    // Standard error is this program's own voice: it says every failure in one
    // line of its own, so the layers' log stays quiet unless a developer asks.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.warning=false"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const scan::ParsedOptions parsed = scan::parseScanOptions(arguments);
    if (!parsed.options) {
        print(stderr, QStringLiteral("korvane-scan: %1\n").arg(parsed.error) + scan::scanUsage());
        return scan::UsageError;
    }
    if (parsed.options->help) {
        print(stdout, scan::scanUsage());
        return closingOutput(scan::DevicesFound);
    }
    if (parsed.options->version) {
        print(stdout, versionText());
        return closingOutput(scan::DevicesFound);
    }

    // A reader that has gone ends the scan as its next write would, at once.
    std::atomic<bool> readerGone = false;
    int status = scan::NothingSent;
    try {
        platform::StandardOutputWatch outputWatch(STDOUT_FILENO, [&] {
            readerGone = true;
            std::lock_guard lock(runMutex);
            if (run)
                run->stop();
        });
        platform::EventLoopDispatcher dispatcher;
        scan::ScanRun scan(*parsed.options, dispatcher, {stdout, stderr, showsBold()});
        setRun(&scan);
        if (readerGone)
            scan.stop();
        std::shared_ptr<platform::ConsoleProbe> consoles;
        if (parsed.options->checkConsole)
            consoles = std::make_shared<platform::LinuxConsoleProbe>(KeLibs::INet::UAGENT.toLatin1());
        const auto network = std::make_shared<platform::LinuxNetworkInformation>();
        const auto facts = std::make_shared<const KeServices::Models::DeviceFactsReader>(
            network, network, std::make_shared<KeLibs::VendorLookup>(std::make_shared<platform::LocalFileReader>()));
        std::shared_ptr<platform::sqlite::SqliteHistoryReader> history;
        if (parsed.options->history) {
            history = std::make_shared<platform::sqlite::SqliteHistoryReader>(
                platform::sqlite::historyFolderOfEnvironment());
            // Every device would read as new: a history there but unreadable
            // ends the run before anything is sent, one with none yet is said.
            if (!history->failure().isEmpty()) {
                setRun(nullptr);
                print(stderr, QStringLiteral("korvane-scan: cannot read the device history %1: %2\n")
                                  .arg(history->path(), history->failure()));
                return closingOutput(scan::HistoryUnreadable);
            }
            if (!history->unavailable().isEmpty())
                print(stderr, QStringLiteral("korvane-scan: no device history: %1\n").arg(history->unavailable()));
        }
        status = scan.exec(std::make_unique<platform::UdpDatagramSocket>(), network, std::move(consoles), facts,
                           std::move(history));
        setRun(nullptr);
    } catch (const std::exception& error) {
        setRun(nullptr);
        print(stderr, QStringLiteral("korvane-scan: %1\n").arg(QString::fromLocal8Bit(error.what())));
        return closingOutput(scan::NothingSent);
    }
    if (readerGone && status != scan::OutputNotWritten) {
        platform::endAsOnAClosedPipe();
        print(stderr, QStringLiteral("korvane-scan: %1\n").arg(scan::outputFailureText(EPIPE)));
        return scan::OutputNotWritten;
    }
    return closingOutput(status);
}
