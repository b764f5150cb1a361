#include "platform/package/BuildPackage.h"

#include "korvane/BuildConfig.h"

namespace korvane::platform {

QString BuildPackage::Name() const
{
    return QStringLiteral(KORVANE_PACKAGE_NAME);
}

PackageVersion BuildPackage::Version() const
{
    return PackageVersion{KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR, KORVANE_VERSION_BUILD,
                          KORVANE_VERSION_REVISION};
}

QString BuildPackage::UPDATE_BASE_URL()
{
    return QStringLiteral(KORVANE_UPDATE_BASE_URL);
}

QString BuildPackage::versionText()
{
    return QStringLiteral(KORVANE_VERSION_TEXT);
}

QString BuildPackage::applicationId()
{
    return QStringLiteral(KORVANE_APP_ID);
}

} // namespace korvane::platform
