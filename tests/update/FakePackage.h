#pragma once

#include "platform/Package.h"

namespace korvane::tests {

class FakePackage final : public platform::Package {
public:
    FakePackage(QString name, platform::PackageVersion version) : name_(std::move(name)), version_(version) {}

    QString Name() const override { return name_; }
    platform::PackageVersion Version() const override { return version_; }

private:
    QString name_;
    platform::PackageVersion version_;
};

} // namespace korvane::tests
