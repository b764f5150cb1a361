#pragma once

#include <QString>

namespace korvane::platform {

// The note cut to DeviceHistory::NOTE_LIMIT, never between the two halves
// of a surrogate pair.
QString noteWithinLimit(const QString& note);

} // namespace korvane::platform
