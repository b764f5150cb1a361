#include "tests/fakes/FakeFileReader.h"

namespace korvane::fakes {

std::optional<QByteArray> FakeFileReader::ReadFile(const QString& path, QString& error)
{
    ++reads;
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) {
        error = QStringLiteral("No such file or directory");
        return std::nullopt;
    }
    return found->second;
}

void FakeFileReader::set(const QString& path, QByteArray bytes)
{
    std::lock_guard lock(mutex_);
    files_[path] = std::move(bytes);
}

} // namespace korvane::fakes
