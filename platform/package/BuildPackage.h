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
};

} // namespace korvane::platform
