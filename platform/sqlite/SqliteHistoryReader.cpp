#include "platform/sqlite/SqliteHistoryReader.h"

#include "platform/Log.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteStatement.h"

namespace korvane::platform::sqlite {

namespace {

constexpr const char* COLUMNS = "SELECT id, mac, address, interface, shown_name, device_name, model, vendor, "
                                "first_seen, last_seen, note FROM device ";

} // namespace

SqliteHistoryReader::SqliteHistoryReader(const QString& folder)
{
    connection_ = openHistoryToRead(folder, unavailable_);
    if (!connection_)
        return;
    try {
        byMac_ = std::make_unique<SqliteStatement>(*connection_, (QByteArray(COLUMNS) + "WHERE mac = ?1").constData());
        byPlace_ = std::make_unique<SqliteStatement>(
            *connection_,
            (QByteArray(COLUMNS) + "WHERE address = ?1 AND interface = ?2 ORDER BY last_seen DESC LIMIT 1").constData());
    } catch (const SqliteError& error) {
        // A schema this build does not know how to read.
        unavailable_ = error.message();
        byMac_.reset();
        byPlace_.reset();
        connection_.reset();
    }
}

SqliteHistoryReader::~SqliteHistoryReader() = default;

std::optional<KnownDevice> SqliteHistoryReader::find(const std::optional<MacAddress>& mac, const QString& address,
                                                     const QString& interfaceName)
{
    if (!connection_)
        return std::nullopt;
    try {
        if (mac) {
            if (auto known = first(byMac_->bind(1, std::int64_t(mac->value()))))
                return known;
        }
        return first(byPlace_->bind(1, address).bind(2, interfaceName));
    } catch (const SqliteError& error) {
        qCWarning(lcHistory) << "reading the history failed:" << error.message();
        return std::nullopt;
    }
}

std::optional<KnownDevice> SqliteHistoryReader::first(SqliteStatement& s)
{
    if (!s.step())
        return std::nullopt;
    KnownDevice device;
    device.id = s.integer(0);
    if (!s.isNull(1))
        device.mac = MacAddress::fromValue(std::uint64_t(s.integer(1)));
    device.address = s.text(2);
    device.interfaceName = s.text(3);
    device.shownName = s.text(4);
    device.deviceName = s.text(5);
    device.model = s.text(6);
    device.vendor = s.text(7);
    device.firstSeen = s.integer(8);
    device.lastSeen = s.integer(9);
    device.note = s.text(10);
    s.reset();
    return device;
}

} // namespace korvane::platform::sqlite
