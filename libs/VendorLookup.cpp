#include "libs/VendorLookup.h"

#include "platform/FileReader.h"
#include "platform/Log.h"

#include <array>

namespace KeLibs {

namespace {

// MA-L, MA-M, MA-S and the MA-S's predecessor IAB.
constexpr std::array<const char*, 4> REGISTRY_FILES = {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"};

} // namespace

QStringList VendorLookup::defaultDirectories()
{
    return {QStringLiteral("/var/lib/ieee-data"), QStringLiteral("/usr/share/ieee-data")};
}

VendorLookup::VendorLookup(std::shared_ptr<korvane::platform::FileReader> files, QStringList directories)
    : files_(std::move(files)), directories_(std::move(directories))
{
}

VendorLookup::~VendorLookup() = default;

Vendor VendorLookup::vendorOf(const korvane::platform::MacAddress& address)
{
    if (address.group())
        return {};
    if (address.locallyAdministered())
        return {Vendor::Kind::LocallyAdministered, {}};
    if (auto organisation = registry().organisationOf(address))
        return {Vendor::Kind::Registered, std::move(*organisation)};
    return {};
}

const VendorRegistry& VendorLookup::registry()
{
    std::call_once(loaded_, [this] {
        QStringList unread;
        for (const char* file : REGISTRY_FILES) {
            QString reasons;
            bool read = false;
            for (const QString& directory : directories_) {
                const QString path = directory + QLatin1Char('/') + QLatin1String(file);
                QString error;
                if (const auto bytes = files_->ReadFile(path, error)) {
                    registry_.addCsv(*bytes);
                    read = true;
                    break;
                }
                reasons += QStringLiteral(" %1: %2;").arg(path, error);
            }
            if (!read)
                unread += QString::fromLatin1(file) + QLatin1Char(':') + reasons;
        }
        registry_.seal();
        if (!unread.isEmpty())
            qCWarning(lcDiscovery, "device makers partly unknown (is ieee-data installed?): %s",
                      qUtf8Printable(unread.join(QLatin1Char(' '))));
        qCDebug(lcDiscovery, "%zu address blocks of device makers read", registry_.assignments());
    });
    return registry_;
}

} // namespace KeLibs
