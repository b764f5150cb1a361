#pragma once

#include <QString>

namespace korvane::platform {

// What the control panel shows of the selected device, as plain texts. An
// empty optional line is hidden with its caption.
struct DevicePanel {
    QString name = {};
    QString realName = {};
    QString address = {};
    QString mac = {};
    QString vendor = {};
    QString interfaceName = {};
    QString console = {};      // how its web console answered
    QString previousName = {}; // optional: «Trước đây: ...»
    QString earlier = {};      // optional: «Địa chỉ trước: ...» and «Tên trước: ...» since the last visit, one a line
    QString consoleUnavailable = {}; // why the console button is off; empty while it is on
    QString duplicate = {};    // optional: the links that hold the address, and the one a browser reaches
    QString subnetNote = {};   // optional: why the console cannot be reached, with the two commands below
    QString routeAdd = {};
    QString routeRemove = {};

    friend bool operator==(const DevicePanel&, const DevicePanel&) = default;
};

} // namespace korvane::platform
