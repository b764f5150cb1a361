#include "tests/history/HistoryTestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::tests {

platform::MacAddress macOf(std::uint64_t value)
{
    platform::MacAddress mac;
    for (int i = 5; i >= 0; --i) {
        mac.octets[std::size_t(i)] = std::uint8_t(value & 0xff);
        value >>= 8;
    }
    return mac;
}

platform::SiteKey siteA()
{
    return {QStringLiteral("10.0.0.0/24"), macOf(0x020000000001)};
}

platform::SiteKey siteB()
{
    return {QStringLiteral("10.0.0.0/24"), std::nullopt};
}

platform::DeviceSighting sighting(const QString& address, const QString& name, platform::HistoryTime seenAt,
                                  std::optional<std::uint64_t> mac)
{
    platform::DeviceSighting s;
    s.site = siteA();
    if (mac)
        s.mac = macOf(*mac);
    s.address = address;
    s.interfaceName = QStringLiteral("eth0");
    s.shownName = name;
    s.deviceName = name;
    s.model = name.left(4);
    s.vendor = mac ? QStringLiteral("Maker") : QString();
    s.seenAt = seenAt;
    s.runStartedAt = seenAt;
    return s;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

int modeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

void withinBound(const QString& fifo, const std::function<void()>& call)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked on " << fifo.toStdString();
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    done.get();
}

} // namespace korvane::tests
