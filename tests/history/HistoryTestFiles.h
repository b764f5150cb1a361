#pragma once

#include "platform/DeviceHistory.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace korvane::tests {

// A sighting on 10.0.0.0/24 behind gateway 02:00:00:00:00:01 unless changed,
// in a run of its own that began as it was seen.
platform::DeviceSighting sighting(const QString& address, const QString& name, platform::HistoryTime seenAt,
                                  std::optional<std::uint64_t> mac = std::nullopt);
platform::MacAddress macOf(std::uint64_t value);
platform::SiteKey siteA();
platform::SiteKey siteB();

QByteArray fileBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// The permission bits of a file, or -1 when it is missing.
int modeOf(const QString& path);

// Runs `call`; when it blocks on the FIFO at `fifo` beyond a bound, fails the
// test and lets it go by opening the FIFO's other end, so a fault fails the
// test rather than hanging it.
void withinBound(const QString& fifo, const std::function<void()>& call);

} // namespace korvane::tests
