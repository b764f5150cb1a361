#pragma once

#include "platform/Settings.h"

#include <QSettings>
#include <QString>

#include <set>

namespace korvane::platform {

// The settings in FOLDER/korvane.conf, an INI file written at each change;
// nothing is made until the first. The folder is made 0700 and the file 0600. A stored value that is not
// valid (a hand edit) reads as the default and is logged once; the file
// keeps it until the setting is changed.
class QtSettingsFile final : public Settings {
public:
    explicit QtSettingsFile(const QString& folder);

    // $XDG_CONFIG_HOME/korvane (~/.config/korvane when unset).
    static QString defaultFolder();

    SortOrder Sorting() const override;
    void SetSorting(SortOrder order) override;
    std::chrono::minutes PeriodicSearch() const override;
    void SetPeriodicSearch(std::chrono::minutes every) override;
    bool HistoryEnabled() const override;
    void SetHistoryEnabled(bool enabled) override;

    QString fileName() const { return settings_.fileName(); }

private:
    template <typename Value, typename Parse>
    Value read(const QString& key, Value fallback, Parse parse) const;
    void write(const QString& key, const QString& text);

    mutable QSettings settings_;
    mutable std::set<QString> warned_;
    bool prepared_ = false;
};

} // namespace korvane::platform
