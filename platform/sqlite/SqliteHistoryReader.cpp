#include "platform/sqlite/SqliteHistoryReader.h"

#include "platform/Log.h"
#include "platform/sqlite/HistoryFile.h"
#include "platform/sqlite/KnownDeviceRow.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteStatement.h"

namespace korvane::platform::sqlite {

SqliteHistoryReader::SqliteHistoryReader(const QString& folder)
{
    HistoryToRead opened = openHistoryToRead(folder);
    connection_ = std::move(opened.connection);
    if (!connection_) {
        unavailable_ = opened.why;
        failure_ = opened.failure;
        path_ = opened.path;
        return;
    }
    try {
        byMac_ = std::make_unique<SqliteStatement>(*connection_, (QByteArray(KNOWN_DEVICE_COLUMNS) + "WHERE mac = ?1 ORDER BY address = ?2 DESC, last_seen DESC LIMIT 1").constData());
        byPlace_ = std::make_unique<SqliteStatement>(
            *connection_,
            (QByteArray(KNOWN_DEVICE_COLUMNS) + "WHERE address = ?1 AND interface = ?2 ORDER BY last_seen DESC LIMIT 1").constData());
    } catch (const SqliteError& error) {
        // A schema this build does not know how to read.
        unavailable_ = error.message();
        failure_ = error.message();
        path_ = historyPath(folder);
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
            if (auto known = first(byMac_->bind(1, std::int64_t(mac->value())).bind(2, address)))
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
    KnownDevice device = knownDeviceRow(s);
    s.reset();
    return device;
}

} // namespace korvane::platform::sqlite
