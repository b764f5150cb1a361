#include "app/scan/PingFailureText.h"

#include "libs/DisplayText.h"

namespace korvane::scan {

using KeServices::Common::PingReport;

QString pingFailureText(const PingReport& report, const QStringList& interfaces)
{
    switch (report.outcome) {
    case PingReport::Outcome::Sent:
        return {};
    case PingReport::Outcome::PortInUse:
        if (report.holder)
            // A command name is whatever its process chose. One pass: a "%2" in it stays.
            return QStringLiteral("port 2689 is in use by %1 (pid %2); only one program can listen for the devices")
                .arg(KeLibs::displayText(report.holder->name), QString::number(report.holder->pid));
        return QStringLiteral("port 2689 is in use by another program; only one program can listen for the devices");
    case PingReport::Outcome::NoInterface:
        if (!interfaces.isEmpty())
            return QStringLiteral("no interface to ping on: %1 is not up with an IPv4 address and broadcast")
                .arg(interfaces.join(QStringLiteral(", ")));
        return QStringLiteral("no interface to ping on: none is up with an IPv4 address and broadcast");
    case PingReport::Outcome::Failed:
        return QStringLiteral("the ping on port 2689 could not be sent: %1")
            .arg(report.errorName.isEmpty() ? QStringLiteral("unknown error") : report.errorName);
    }
    return {};
}

} // namespace korvane::scan
