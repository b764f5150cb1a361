#pragma once

#include "platform/FileReader.h"

namespace korvane::platform {

// Reads files of the local file system. Safe from any thread.
class LocalFileReader final : public FileReader {
public:
    std::optional<QByteArray> ReadFile(const QString& path, QString& error) override;
};

} // namespace korvane::platform
