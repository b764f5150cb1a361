#pragma once

#include "platform/Package.h"

#include <QString>

namespace korvane::fakes {

// An installed package of the given name and version.
class FakePackage final : public platform::Package {
public:
    FakePackage(QString name, platform::PackageVersion version);

    QString Name() const override { return name_; }
    platform::PackageVersion Version() const override { return version_; }

private:
    QString name_;
    platform::PackageVersion version_;
};

} // namespace korvane::fakes
