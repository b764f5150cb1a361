#include "bench/startup/PrefilledHistory.h"

#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteHistoryStore.h"

#include <QDateTime>

#include <vector>

namespace korvane::bench {

namespace {

using namespace korvane::platform;

// The bed's app host: eth0 10.0.0.1/8 with a default route through the link
// itself, so no gateway and no gateway MAC.
SiteKey bedSite()
{
    return {QStringLiteral("10.0.0.0/8"), std::nullopt};
}

constexpr const char* MODELS[] = {"tamble", "ruskel", "vispen"};

DeviceSighting sightingOf(int n, HistoryTime seenAt, int addressShift)
{
    const int host = n + addressShift;
    DeviceSighting s;
    s.site = bedSite();
    s.mac = MacAddress::fromValue(0x020000100000ULL + std::uint64_t(n));
    s.address = QStringLiteral("10.%1.%2.%3").arg(100 + host / 65536).arg((host / 256) % 256).arg(host % 256);
    s.interfaceName = QStringLiteral("eth0");
    const QString model = QString::fromLatin1(MODELS[n % 3]);
    s.shownName = QStringLiteral("Thiết bị %1").arg(n);
    s.deviceName = QStringLiteral("%1<%2>").arg(model, s.shownName);
    s.model = model;
    s.vendor = QStringLiteral("Nhà sản xuất");
    s.seenAt = seenAt;
    return s;
}

} // namespace

bool writePrefilledHistory(const QString& folder, int devices, QString& error)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto opened = sqlite::openHistory(folder, now);
    if (!opened.connection) {
        error = opened.state.detail;
        return false;
    }
    // Two visits a week ago and yesterday; one device in ten has moved since,
    // so the panel has earlier addresses to read too.
    const HistoryTime yesterday = now.toMSecsSinceEpoch() - 24 * 3600 * 1000LL;
    const HistoryTime lastWeek = yesterday - 6 * 24 * 3600 * 1000LL;
    std::vector<DeviceSighting> first;
    std::vector<DeviceSighting> second;
    for (int n = 0; n < devices; ++n) {
        first.push_back(sightingOf(n, lastWeek, 0));
        second.push_back(sightingOf(n, yesterday, n % 10 == 0 ? 20000 : 0));
    }
    try {
        sqlite::SqliteHistoryStore store(*opened.connection, {});
        store.record(first);
        store.record(second);
    } catch (const sqlite::SqliteError& failure) {
        error = QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

} // namespace korvane::bench
