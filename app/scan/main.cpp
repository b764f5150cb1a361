// korvane-scan: the composition root of the command-line scanner.

#include "app/scan/ScanOptions.h"
#include "app/scan/ScanRun.h"
#include "platform/EventLoopDispatcher.h"
#include "platform/linux/LinuxNetworkInformation.h"
#include "platform/linux/TerminationSignalThread.h"
#include "platform/linux/UdpDatagramSocket.h"
#include "platform/package/BuildPackage.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
        return 2;
    }
    if (parsed.options->help) {
        print(stdout, scan::scanUsage());
        return 0;
    }
    if (parsed.options->version) {
        print(stdout, versionText());
        return 0;
    }

    try {
        platform::EventLoopDispatcher dispatcher;
        scan::ScanRun scan(*parsed.options, dispatcher, {stdout, stderr, showsBold()});
        setRun(&scan);
        const int status = scan.exec(std::make_unique<platform::UdpDatagramSocket>(),
                                     std::make_shared<platform::LinuxNetworkInformation>());
        setRun(nullptr);
        return status;
    } catch (const std::exception& error) {
        setRun(nullptr);
        print(stderr, QStringLiteral("korvane-scan: %1\n").arg(QString::fromLocal8Bit(error.what())));
        return 3;
    }
}
