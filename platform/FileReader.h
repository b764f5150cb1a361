#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane::platform {

// Reads whole files of the system's data (not the user's).
class FileReader {
public:
    virtual ~FileReader() = default;

    // The file's bytes, or nothing when it cannot be read (missing, no
    // permission); `error` then says why, for a log line.
    virtual std::optional<QByteArray> ReadFile(const QString& path, QString& error) = 0;
};

} // namespace korvane::platform
