#include "tests/fakes/FakePackage.h"

#include <utility>

namespace korvane::fakes {

FakePackage::FakePackage(QString name, platform::PackageVersion version) : name_(std::move(name)), version_(version)
{
}

} // namespace korvane::fakes
