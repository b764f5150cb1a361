#include "platform/sqlite/SqliteHistoryStore.h"

#include "platform/DeviceMatch.h"
#include "platform/Log.h"
#include "platform/NoteText.h"
#include "platform/sqlite/KnownDeviceRow.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <map>
#include <unordered_map>

namespace korvane::platform::sqlite {

namespace {

constexpr std::int64_t NO_GATEWAY = -1;
constexpr int EARLIER_ADDRESS = 0;
constexpr int EARLIER_NAME = 1;
constexpr int EARLIER_DEVICE_NAME = 2;

// The name the list shows a device under: the name it gives itself for
// showing, else its own. The earlier names are earlier values of it, as the
// user knew the device.
QString listedName(const DeviceSighting& sighting)
{
    return sighting.shownName.isEmpty() ? sighting.deviceName : sighting.shownName;
}

std::int64_t gatewayValue(const SiteKey& site)
{
    return site.gateway ? std::int64_t(site.gateway->value()) : NO_GATEWAY;
}

} // namespace

struct SqliteHistoryStore::Statements {
    explicit Statements(SqliteConnection& c)
        : site(c, "INSERT INTO site (subnet, gateway_mac, last_seen) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (subnet, gateway_mac) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen) "
                  "RETURNING id"),
          findSite(c, "SELECT id, name FROM site WHERE subnet = ?1 AND gateway_mac = ?2"),
          // What matchDevice needs to decide: the record of the MAC address
          // at the address, those at the address and link, and two of the
          // MAC's, enough to tell one address from several. All of its
          // records would make a host with many aliases cost the square of
          // their count. A union of ids, as an OR would scan the whole site.
          candidates(c, (QByteArray(KNOWN_DEVICE_COLUMNS)
                         + "WHERE id IN (SELECT id FROM device WHERE site_id = ?1 AND mac = ?2 AND address = ?3 "
                           "UNION SELECT id FROM device WHERE site_id = ?1 AND address = ?3 AND interface = ?4 "
                           "UNION SELECT id FROM (SELECT id FROM device WHERE site_id = ?1 AND mac = ?2 LIMIT 2)) "
                           "ORDER BY id")
                            .constData()),
          insert(c, "INSERT INTO device (site_id, mac, address, interface, shown_name, device_name, model, vendor, "
                    "first_seen, last_seen) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)"),
          update(c, "UPDATE device SET mac = coalesce(?2, mac), address = ?3, interface = ?4, "
                    "shown_name = ?5, device_name = ?6, model = ?7, vendor = CASE ?8 WHEN '' THEN vendor ELSE ?8 END, "
                    "last_seen = max(last_seen, ?9) WHERE id = ?1"),
          earlier(c, "INSERT INTO earlier_value (device_id, kind, value, changed_at) VALUES (?1, ?2, ?3, ?4)"),
          trimEarlier(c, "DELETE FROM earlier_value WHERE device_id = ?1 AND kind = ?2 AND rowid NOT IN "
                         "(SELECT rowid FROM earlier_value WHERE device_id = ?1 AND kind = ?2 "
                         "ORDER BY changed_at DESC, rowid DESC LIMIT ?3)"),
          countDevices(c, "SELECT count(*) FROM device WHERE site_id = ?1"),
          dropOldestDevices(c, "DELETE FROM device WHERE id IN (SELECT id FROM device WHERE site_id = ?1 "
                               "ORDER BY last_seen, id LIMIT ?2)"),
          countSites(c, "SELECT count(*) FROM site"),
          dropOldestSites(c, "DELETE FROM site WHERE id IN (SELECT id FROM site ORDER BY last_seen, id LIMIT ?1)"),
          note(c, "UPDATE device SET note = ?2 WHERE id = ?1"),
          nameSite(c, "UPDATE site SET name = ?3 WHERE subnet = ?1 AND gateway_mac = ?2"),
          forgetSite(c, "DELETE FROM site WHERE subnet = ?1 AND gateway_mac = ?2"),
          devices(c, (QByteArray(KNOWN_DEVICE_COLUMNS) + "WHERE site_id = ?1 ORDER BY id").constData()),
          earlierOfSite(c, "SELECT e.device_id, e.kind, e.value, e.changed_at FROM earlier_value e "
                           "JOIN device d ON d.id = e.device_id WHERE d.site_id = ?1 "
                           "ORDER BY e.changed_at DESC, e.rowid DESC")
    {
    }

    SqliteStatement site, findSite, candidates, insert, update, earlier, trimEarlier, countDevices,
        dropOldestDevices, countSites, dropOldestSites, note, nameSite, forgetSite, devices, earlierOfSite;
};

SqliteHistoryStore::SqliteHistoryStore(SqliteConnection& connection, Limits limits)
    : connection_(connection), limits_(limits), statements_(std::make_unique<Statements>(connection))
{
}

SqliteHistoryStore::~SqliteHistoryStore() = default;

void SqliteHistoryStore::record(std::span<const DeviceSighting> sightings)
{
    connection_.execute("BEGIN IMMEDIATE");
    try {
        std::map<std::pair<QString, std::int64_t>, std::int64_t> sites;
        for (const DeviceSighting& sighting : sightings) {
            const auto key = std::make_pair(sighting.site.subnet, gatewayValue(sighting.site));
            auto found = sites.find(key);
            if (found == sites.end())
                found = sites.emplace(key, siteOf(sighting)).first;
            recordOne(sighting, found->second);
        }
        for (const auto& [key, siteId] : sites)
            keepWithinLimits(siteId);
        connection_.execute("COMMIT");
    } catch (...) {
        connection_.rollback();
        throw;
    }
}

std::int64_t SqliteHistoryStore::siteOf(const DeviceSighting& sighting)
{
    SqliteStatement& s = statements_->site;
    s.bind(1, sighting.site.subnet).bind(2, gatewayValue(sighting.site)).bind(3, sighting.seenAt);
    s.step();
    const std::int64_t id = s.integer(0);
    s.run();
    return id;
}

void SqliteHistoryStore::recordOne(const DeviceSighting& sighting, std::int64_t siteId)
{
    std::vector<KnownDevice>& candidates = candidates_;
    candidates.clear();
    SqliteStatement& c = statements_->candidates;
    c.bind(1, siteId);
    if (sighting.mac)
        c.bind(2, std::int64_t(sighting.mac->value()));
    else
        c.bindNull(2);
    c.bind(3, sighting.address).bind(4, sighting.interfaceName);
    while (c.step())
        candidates.push_back(knownDeviceRow(c));
    c.reset();
    const DeviceMatch match = matchDevice(sighting, candidates);

    const auto bindValues = [&](SqliteStatement& s, int first) {
        if (sighting.mac)
            s.bind(first, std::int64_t(sighting.mac->value()));
        else
            s.bindNull(first);
        s.bind(first + 1, sighting.address)
            .bind(first + 2, sighting.interfaceName)
            .bind(first + 3, sighting.shownName)
            .bind(first + 4, sighting.deviceName)
            .bind(first + 5, sighting.model)
            .bind(first + 6, sighting.vendor)
            .bind(first + 7, sighting.seenAt);
    };
    if (match.kind == DeviceMatch::Kind::New) {
        SqliteStatement& s = statements_->insert;
        s.bind(1, siteId);
        bindValues(s, 2);
        s.run();
        return;
    }
    const KnownDevice& known = candidates[match.index];
    if (known.address != sighting.address)
        keepEarlier(known.id, EARLIER_ADDRESS, known.address, sighting.seenAt);
    const QString knownListed = known.shownName.isEmpty() ? known.deviceName : known.shownName;
    if (knownListed != listedName(sighting))
        keepEarlier(known.id, EARLIER_NAME, knownListed, sighting.seenAt);
    if (known.deviceName != sighting.deviceName)
        keepEarlier(known.id, EARLIER_DEVICE_NAME, known.deviceName, sighting.seenAt);
    SqliteStatement& s = statements_->update;
    s.bind(1, known.id);
    bindValues(s, 2);
    s.run();
}

void SqliteHistoryStore::keepEarlier(std::int64_t deviceId, int kind, const QString& value, HistoryTime changedAt)
{
    statements_->earlier.bind(1, deviceId).bind(2, std::int64_t(kind)).bind(3, value).bind(4, changedAt).run();
    statements_->trimEarlier.bind(1, deviceId).bind(2, std::int64_t(kind)).bind(3, std::int64_t(EARLIER_VALUES)).run();
}

void SqliteHistoryStore::keepWithinLimits(std::int64_t siteId)
{
    SqliteStatement& count = statements_->countDevices;
    count.bind(1, siteId).step();
    const std::int64_t devices = count.integer(0);
    count.reset();
    if (devices > limits_.devicesPerSite) {
        statements_->dropOldestDevices.bind(1, siteId).bind(2, devices - limits_.devicesPerSite).run();
        if (!saidDevicesDropped_)
            qCInfo(lcHistory, "a site holds more than %d devices: the ones seen longest ago are forgotten",
                   limits_.devicesPerSite);
        saidDevicesDropped_ = true;
    }
    SqliteStatement& sites = statements_->countSites;
    sites.step();
    const std::int64_t siteCount = sites.integer(0);
    sites.reset();
    if (siteCount > limits_.sites) {
        statements_->dropOldestSites.bind(1, siteCount - limits_.sites).run();
        if (!saidSitesDropped_)
            qCInfo(lcHistory, "more than %d sites: the ones seen longest ago are forgotten", limits_.sites);
        saidSitesDropped_ = true;
    }
}

void SqliteHistoryStore::setNote(std::int64_t deviceId, const QString& note)
{
    statements_->note.bind(1, deviceId).bind(2, noteWithinLimit(note)).run();
}

void SqliteHistoryStore::nameSite(const SiteKey& site, const QString& name)
{
    statements_->nameSite.bind(1, site.subnet).bind(2, gatewayValue(site)).bind(3, name).run();
}

void SqliteHistoryStore::forgetSite(const SiteKey& site)
{
    statements_->forgetSite.bind(1, site.subnet).bind(2, gatewayValue(site)).run();
}

SiteDevices SqliteHistoryStore::devicesOf(const SiteKey& site, HistoryTime runStartedAt)
{
    SiteDevices result;
    // One read transaction, so the devices and their earlier values agree.
    connection_.execute("BEGIN");
    try {
        SqliteStatement& findSite = statements_->findSite;
        findSite.bind(1, site.subnet).bind(2, gatewayValue(site));
        if (!findSite.step()) {
            connection_.execute("COMMIT");
            return result;
        }
        const std::int64_t siteId = findSite.integer(0);
        result.siteName = findSite.text(1);
        findSite.reset();
        std::unordered_map<std::int64_t, std::size_t> byId;
        SqliteStatement& s = statements_->devices;
        s.bind(1, siteId);
        while (s.step()) {
            KnownDevice device = knownDeviceRow(s);
            device.newThisRun = device.firstSeen >= runStartedAt;
            device.answered = device.lastSeen >= runStartedAt;
            byId.emplace(device.id, result.devices.size());
            result.devices.push_back(std::move(device));
        }
        SqliteStatement& e = statements_->earlierOfSite;
        e.bind(1, siteId);
        while (e.step()) {
            const auto found = byId.find(e.integer(0));
            if (found == byId.end())
                continue;
            KnownDevice& device = result.devices[found->second];
            const std::int64_t kind = e.integer(1);
            (kind == EARLIER_ADDRESS ? device.earlierAddresses
             : kind == EARLIER_NAME  ? device.earlierNames
                                     : device.earlierDeviceNames)
                .push_back({e.text(2), e.integer(3)});
        }
        connection_.execute("COMMIT");
    } catch (...) {
        connection_.rollback();
        throw;
    }
    return result;
}

} // namespace korvane::platform::sqlite
