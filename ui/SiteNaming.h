#pragma once

#include "platform/DeviceHistory.h"

#include <QString>

#include <functional>
#include <optional>

namespace korvane::platform {
class TextField;
}

namespace korvane::ui {

// The panel's «Tên mạng»: the user's name of the current site, its subnet
// shown while it has none, renamed when the user is done typing. An empty
// name gives the site its subnet back. UI thread only.
class SiteNaming {
public:
    // The most a site's name keeps, in UTF-16 code units.
    static constexpr int NAME_LIMIT = 100;

    using Rename = std::function<void(const platform::SiteKey& site, const QString& name)>;

    SiteNaming(platform::TextField& field, Rename rename);
    ~SiteNaming();

    SiteNaming(const SiteNaming&) = delete;
    SiteNaming& operator=(const SiteNaming&) = delete;

    // None while no site is known, which disables the field. The name is
    // taken when the site changes.
    void show(std::optional<platform::SiteKey> site, const QString& name);

private:
    void finished();

    platform::TextField& field_;
    Rename rename_;
    std::optional<platform::SiteKey> site_;
    QString name_;
};

} // namespace korvane::ui
