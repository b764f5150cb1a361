#pragma once

#include "platform/Package.h"

namespace korvane::platform {

// The package this build is: its name and the version it was built as.
class BuildPackage final : public Package {
public:
    QString Name() const override;
    PackageVersion Version() const override;

    // Where this build looks for newer builds: http, path "/w10/", trailing slash.
    static QString UPDATE_BASE_URL();

    // The version as one text, "MAJOR.MINOR.BUILD.REVISION".
    static QString versionText();

    // The reverse-DNS name the desktop knows korvane by (menu entry, icon, window).
    static QString applicationId();
};

} // namespace korvane::platform
