#pragma once

#include <QString>

#include <cstdint>

namespace korvane::platform {

struct PackageVersion {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Build = 0;
    std::uint16_t Revision = 0;
};

// Identity of the running package.
class Package {
public:
    virtual ~Package() = default;

    virtual QString Name() const = 0;
    virtual PackageVersion Version() const = 0;
};

} // namespace korvane::platform
