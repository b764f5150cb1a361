#pragma once

#include "platform/FileReader.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>

namespace korvane::fakes {

// Files the test puts in; any other path is missing. Records every read.
class FakeFileReader final : public platform::FileReader {
public:
    std::optional<QByteArray> ReadFile(const QString& path, QString& error) override;

    void set(const QString& path, QByteArray bytes);

    std::atomic<int> reads = 0;

private:
    std::mutex mutex_;
    std::map<QString, QByteArray> files_;
};

} // namespace korvane::fakes
