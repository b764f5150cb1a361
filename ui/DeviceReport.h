#pragma once

#include "services/models/DeviceModels.h"

#include <QString>

namespace korvane::ui {

// Whether a reported device name starts with one of the model codes this page
// lists (exact, case-sensitive code units).
bool hasModelCode(const QString& name);

// The record for an accepted report. A name with "<" carries a display name
// as its second piece, followed by two code units (the device's closing ">"
// and the trailing NUL) that are not part of it.
KeServices::Models::DeviceModels deviceRecord(const QString& ip, const QString& name);

} // namespace korvane::ui
