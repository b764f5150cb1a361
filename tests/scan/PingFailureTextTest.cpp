// What korvane-scan says when its ping could not leave.

#include "app/scan/PingFailureText.h"

#include <gtest/gtest.h>

using namespace korvane::scan;
using KeServices::Common::PingReport;
using KeServices::Common::PortHolder;
using Outcome = PingReport::Outcome;

namespace {

TEST(PingFailureText, NamesPortHolderAndError)
{
    const struct {
        PingReport report;
        QStringList interfaces;
        QString text;
        const char* reason;
    } cases[] = {
        {{Outcome::Sent, 2, {}, {}}, {}, QString(), "sent: nothing to say"},
        {{Outcome::PortInUse, 0, QStringLiteral("EADDRINUSE"), PortHolder{QStringLiteral("nc"), 4242}}, {},
         QStringLiteral("port 2689 is in use by nc (pid 4242); only one program can listen for the devices"),
         "the holder by name and pid"},
        {{Outcome::PortInUse, 0, QStringLiteral("EADDRINUSE"), PortHolder{QStringLiteral("a\nb\x1b%2"), 7}}, {},
         QStringLiteral("port 2689 is in use by a b%2 (pid 7); only one program can listen for the devices"),
         "a holder's name on one line, without controls, not read as a format"},
        {{Outcome::PortInUse, 0, QStringLiteral("EADDRINUSE"), std::nullopt}, {},
         QStringLiteral("port 2689 is in use by another program; only one program can listen for the devices"),
         "holder not visible to this user"},
        {{Outcome::NoInterface, 0, {}, {}}, {},
         QStringLiteral("no interface to ping on: none is up with an IPv4 address and broadcast"), "no interface"},
        {{Outcome::NoInterface, 0, {}, {}}, {QStringLiteral("eth1"), QStringLiteral("wlan0")},
         QStringLiteral("no interface to ping on: eth1, wlan0 is not up with an IPv4 address and broadcast"),
         "the interfaces asked for"},
        {{Outcome::Failed, 0, QStringLiteral("EACCES"), {}}, {},
         QStringLiteral("the ping on port 2689 could not be sent: EACCES"), "the errno name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(pingFailureText(c.report, c.interfaces), c.text);
    }
}

} // namespace
