#include "platform/desktop/QtSettingsFile.h"

#include "platform/ErrorName.h"
#include "platform/Log.h"
#include "platform/SettingValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {

namespace {

const QString sortKey = QStringLiteral("list/sort");
const QString periodicKey = QStringLiteral("search/periodicMinutes");
const QString historyKey = QStringLiteral("history/enabled");

// Made before the first write with 0600, so that QSettings, which keeps the
// permissions of the file it replaces, never leaves one others can read.
void prepareFile(const QString& file)
{
    const QString folder = QFileInfo(file).path();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcPlatform) << "cannot make the settings folder" << folder << ":" << errnoName(errno);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform) << "cannot make the settings file" << file << ":" << errnoName(errno);
        return;
    }
    ::close(fd);
}

} // namespace

QtSettingsFile::QtSettingsFile(const QString& folder)
    : settings_(folder + QStringLiteral("/korvane.conf"), QSettings::IniFormat)
{
}

QString QtSettingsFile::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/korvane");
}

template <typename Value, typename Parse>
Value QtSettingsFile::read(const QString& key, Value fallback, Parse parse) const
{
    const QVariant stored = settings_.value(key);
    if (!stored.isValid())
        return fallback;
    if (auto value = parse(stored.toString()))
        return *value;
    if (warned_.insert(key).second)
        qCWarning(lcPlatform) << "the setting" << key << "in" << settings_.fileName() << "has the unusable value"
                              << stored.toString() << "; using the default";
    return fallback;
}

void QtSettingsFile::write(const QString& key, const QString& text)
{
    if (!std::exchange(prepared_, true))
        prepareFile(settings_.fileName());
    settings_.setValue(key, text);
    warned_.erase(key);
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        qCWarning(lcPlatform) << "cannot write the settings file" << settings_.fileName();
}

SortOrder QtSettingsFile::Sorting() const
{
    return read(sortKey, SortOrder::Arrival, parseSortOrder);
}

void QtSettingsFile::SetSorting(SortOrder order)
{
    write(sortKey, sortOrderText(order));
}

std::chrono::minutes QtSettingsFile::PeriodicSearch() const
{
    return read(periodicKey, std::chrono::minutes{0}, parsePeriodicSearch);
}

void QtSettingsFile::SetPeriodicSearch(std::chrono::minutes every)
{
    if (!isPeriodicSearchChoice(every)) {
        qCWarning(lcPlatform) << "not a periodic search choice:" << every.count() << "minutes";
        return;
    }
    write(periodicKey, periodicSearchText(every));
}

bool QtSettingsFile::HistoryEnabled() const
{
    return read(historyKey, true, parseSwitch);
}

void QtSettingsFile::SetHistoryEnabled(bool enabled)
{
    write(historyKey, switchText(enabled));
}

} // namespace korvane::platform
