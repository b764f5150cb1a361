#pragma once

#include "platform/HistoryReader.h"

#include <memory>

namespace korvane::platform::sqlite {

class SqliteConnection;
class SqliteStatement;

// Reads devices.sqlite in the folder read-only, never creating it: with no
// file, or one that cannot be read, it knows no device and says why.
class SqliteHistoryReader final : public HistoryReader {
public:
    explicit SqliteHistoryReader(const QString& folder);
    ~SqliteHistoryReader() override;

    std::optional<KnownDevice> find(const std::optional<MacAddress>& mac, const QString& address,
                                    const QString& interfaceName) override;

    // Why it knows no device ("…: no history yet"); empty when the file is open.
    QString unavailable() const { return unavailable_; }
    // Why the history there cannot be read ("Permission denied"), and where;
    // empty when it can, or when there is none yet.
    QString failure() const { return failure_; }
    QString path() const { return path_; }

private:
    std::optional<KnownDevice> first(SqliteStatement& statement);

    QString unavailable_;
    QString failure_;
    QString path_;
    std::unique_ptr<SqliteConnection> connection_;
    std::unique_ptr<SqliteStatement> byMac_;
    std::unique_ptr<SqliteStatement> byPlace_;
};

} // namespace korvane::platform::sqlite
