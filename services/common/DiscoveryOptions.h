#pragma once

#include "services/common/ReceivedDatagram.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace KeServices::Common {

// How a ping went on one interface it tried.
struct InterfacePing {
    QString name;      // "eth0"
    QString address;   // the interface's first IPv4 address, the ping's source
    QString errorName; // the errno name when the send failed; empty when it left
};

// What a tool adds to the discovery service; the window uses none of it.
struct DiscoveryOptions {
    // Ping on these interfaces only, by name; empty: on every one that carries a broadcast.
    QStringList interfaces;
    // Hears of every received datagram, on the receiving thread, before DeviceFound.
    onDatagramReceived datagramReceived;
    // Hears of every interface a ping tried, on the owner's thread, before the ping finishes.
    std::function<void(const InterfacePing&)> interfacePinged;
};

} // namespace KeServices::Common
