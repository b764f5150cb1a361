#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

namespace korvane::ui {

// What the status line says of how the history stands for this run; empty
// when there is nothing to say (it works, or the user turned it off).
QString historyStateText(const platform::HistoryState& state);

} // namespace korvane::ui
