#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

namespace korvane::ui {

// What the status line says of how the history stands for this run; empty
// when there is nothing to say (it works, or the user turned it off).
QString historyStateText(const platform::HistoryState& state);

// What the status line says once a search when the default gateway at
// `address` did not answer, so the site is unknown and nothing is recorded.
QString silentGatewayText(const QString& address);
// Why the panel's note and site name take no input meanwhile.
QString silentGatewayReason(const QString& address);

} // namespace korvane::ui
