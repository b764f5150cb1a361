#pragma once

#include "services/formats/ScannedDevice.h"
#include "services/models/DeviceFacts.h"
#include "services/models/DeviceRecordRules.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace korvane::scan {

// One reply as the discovery service reported it.
struct Reply {
    QString address;
    QString name; // after the reply prefix, NUL included
    QString interface;
    qint64 elapsedMs = 0;
    KeServices::Models::DeviceFacts facts; // what the host knew of the sender as the reply arrived
};

// Why a reply is not listed, or that it is.
enum class Verdict { Listed, InterfaceNotSelected, NoModelCode, AlreadyListed, ListFull };

// Turns replies into the devices korvane-scan prints, by the same rules as the
// window's list: a model code, one device per address and link, in order of
// arrival. A later reply of a listed device fills in a MAC address that the
// host did not have at its first.
// `all` also lists replies without a model code; a non-empty `interfaces`
// keeps replies that arrived on one of them only. At `limit` devices the list
// is full, as the window's is.
class DeviceCollector {
public:
    DeviceCollector(bool all, QStringList interfaces, std::size_t limit = KeServices::Models::DeviceListLimit);

    Verdict accept(const Reply& reply);

    const std::vector<ScannedDevice>& devices() const { return devices_; }

private:
    bool all_;
    QStringList interfaces_;
    std::size_t limit_;
    QHash<std::pair<QString, QString>, std::size_t> listed_; // (address, interface) -> index in devices_
    std::vector<ScannedDevice> devices_;
};

// A short English reason for -v.
const char* verdictReason(Verdict verdict);

} // namespace korvane::scan
