// korvane_history_flood_writer FOLDER: records 10,000 new devices in the
// history in FOLDER as a flood of answers would, one at a time, and prints
// "N\n" on standard output each time the first N are committed.
#include "platform/sqlite/SqliteDeviceHistory.h"
#include "tests/history/HistoryTestFiles.h"

#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane_history_flood_writer FOLDER\n");
        return 2;
    }
    constexpr int DEVICES = 10000;
    constexpr int ACKNOWLEDGE_EVERY = 100;
    korvane::platform::sqlite::SqliteDeviceHistory history(QString::fromLocal8Bit(argv[1]));
    for (int n = 1; n <= DEVICES; ++n) {
        history.record(korvane::tests::sighting(QStringLiteral("10.%1.%2.%3").arg(n >> 16).arg((n >> 8) & 0xff).arg(n & 0xff),
                                                QStringLiteral("W10A<device %1>").arg(n), n, std::uint64_t(n)));
        if (n % ACKNOWLEDGE_EVERY == 0) {
            history.whenWritten([n] {
                const std::string line = std::to_string(n) + "\n";
                [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, line.data(), line.size());
            });
        }
    }
    return 0;
}
