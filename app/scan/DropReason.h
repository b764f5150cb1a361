#pragma once

#include "services/common/ReceivedDatagram.h"

#include <QString>

namespace korvane::scan {

// Why the service dropped a datagram, as one line for -v: enough for a
// device's builder to see what to fix. Empty for a reply.
QString dropReason(const KeServices::Common::ReceivedDatagram& datagram);

// "SENDER on INTERFACE" (or just the sender where the interface is unknown).
QString datagramOrigin(const QString& sender, const QString& interface);

} // namespace korvane::scan
