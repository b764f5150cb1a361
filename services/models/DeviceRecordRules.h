#pragma once

#include "services/models/DeviceModels.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace KeServices::Models {

// The most devices one list holds: a /16, the largest broadcast domain a LAN
// plausibly has. Spoofed senders cannot grow memory beyond it.
inline constexpr std::size_t DeviceListLimit = 65536;

// The model code a reported device name starts with (exact, case-sensitive
// code units), or nothing: only such names are devices of this family.
std::optional<QString> modelCode(const QString& name);

// The record for an accepted report. A name with "<" carries a display name
// as its second piece, followed by two code units (the device's closing ">"
// and the trailing NUL) that are not part of it.
DeviceModels deviceRecord(const QString& ip, const QString& name);

} // namespace KeServices::Models
