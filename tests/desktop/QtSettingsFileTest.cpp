#include "platform/desktop/QtSettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvane::platform;
using namespace std::chrono_literals;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// A configuration home of its own, so the user's settings stay untouched.
class QtSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        saved = qgetenv("XDG_CONFIG_HOME");
        hadSaved = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    }
    void TearDown() override
    {
        if (hadSaved)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString folder() const { return home.path() + QStringLiteral("/korvane"); }
    QString file() const { return folder() + QStringLiteral("/korvane.conf"); }

    QTemporaryDir home;
    QByteArray saved;
    bool hadSaved = false;
};

TEST_F(QtSettingsFileTest, StartsAtTheDefaultsAndWritesIntoAPrivateFolderAndFile)
{
    QtSettingsFile settings(QtSettingsFile::defaultFolder());
    EXPECT_EQ(settings.fileName(), file());
    EXPECT_EQ(settings.Sorting(), SortOrder::Arrival);
    EXPECT_EQ(settings.PeriodicSearch(), 0min);
    EXPECT_TRUE(settings.HistoryEnabled());
    EXPECT_FALSE(QFileInfo::exists(folder())) << "reading makes nothing";

    const mode_t umaskBefore = ::umask(022);
    settings.SetHistoryEnabled(true);
    ::umask(umaskBefore);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(QtSettingsFileTest, KeepsEachChoiceForTheNextRunInAFileStillPrivate)
{
    {
        QtSettingsFile settings(QtSettingsFile::defaultFolder());
        settings.SetSorting(SortOrder::Address);
        settings.SetPeriodicSearch(15min);
        settings.SetHistoryEnabled(false);
    }
    QtSettingsFile again(QtSettingsFile::defaultFolder());
    EXPECT_EQ(again.Sorting(), SortOrder::Address);
    EXPECT_EQ(again.PeriodicSearch(), 15min);
    EXPECT_FALSE(again.HistoryEnabled());
    EXPECT_EQ(modeOf(file()), 0600u) << "a rewrite must not widen the file's mode";
}

TEST_F(QtSettingsFileTest, RefusesAPeriodicSearchThatIsNoChoice)
{
    QtSettingsFile settings(QtSettingsFile::defaultFolder());
    settings.SetPeriodicSearch(5min);
    settings.SetPeriodicSearch(7min);
    EXPECT_EQ(settings.PeriodicSearch(), 5min);
}

TEST_F(QtSettingsFileTest, ReadsAHandEditedValueAsTheDefaultOrAsWritten)
{
    struct Case {
        const char* key;
        const char* stored;
        SortOrder sorting;
        std::chrono::minutes periodic;
        bool history;
        const char* reason;
    };
    const Case cases[] = {
        {"list/sort", "name", SortOrder::Name, 0min, true, "a valid order is read"},
        {"list/sort", "interface", SortOrder::Interface, 0min, true, "the last order is read too"},
        {"list/sort", "Name", SortOrder::Arrival, 0min, true, "names are exact"},
        {"list/sort", "size", SortOrder::Arrival, 0min, true, "no such order"},
        {"search/periodicMinutes", "1", SortOrder::Arrival, 1min, true, "a valid choice is read"},
        {"search/periodicMinutes", "7", SortOrder::Arrival, 0min, true, "not one of the choices"},
        {"search/periodicMinutes", "-5", SortOrder::Arrival, 0min, true, "negative"},
        {"search/periodicMinutes", "+5", SortOrder::Arrival, 0min, true, "a sign is no digit"},
        {"search/periodicMinutes", "05", SortOrder::Arrival, 5min, true, "leading zero is still five"},
        {"search/periodicMinutes", "4294967301", SortOrder::Arrival, 0min, true, "wraps to 5 in 32 bits"},
        {"search/periodicMinutes", "", SortOrder::Arrival, 0min, true, "empty"},
        {"history/enabled", "false", SortOrder::Arrival, 0min, false, "a valid switch is read"},
        {"history/enabled", "no", SortOrder::Arrival, 0min, true, "not a switch"},
        {"history/enabled", "0", SortOrder::Arrival, 0min, true, "a number is not a switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QFile::remove(file());
        {
            QDir().mkpath(folder());
            QSettings edit(file(), QSettings::IniFormat);
            edit.setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        }
        QtSettingsFile settings(QtSettingsFile::defaultFolder());
        EXPECT_EQ(settings.Sorting(), c.sorting);
        EXPECT_EQ(settings.PeriodicSearch(), c.periodic);
        EXPECT_EQ(settings.HistoryEnabled(), c.history);
    }
}

} // namespace
