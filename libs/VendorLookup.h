#pragma once

#include "libs/VendorRegistry.h"
#include "platform/MacAddress.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace korvane::platform {
class FileReader;
}

namespace KeLibs {

// What a device's link-layer address says about its maker.
struct Vendor {
    enum class Kind {
        Registered,          // `organisation` holds the block's owner
        LocallyAdministered, // chosen on the device (random per network, or by hand): no maker to look up
        Unknown,             // in no block the registry lists, a group address, or no registry here
    };
    Kind kind = Kind::Unknown;
    QString organisation;

    friend bool operator==(const Vendor&, const Vendor&) = default;
};

// How the window names a locally administered address.
inline constexpr char16_t LocallyAdministeredText[] = u"địa chỉ MAC ngẫu nhiên hoặc tự đặt";

// The IEEE registry as Debian's ieee-data ships it, read on first use.
class VendorLookup {
public:
    // Where ieee-data keeps its files: the copy update-ieee-data refreshes first.
    static QStringList defaultDirectories();

    explicit VendorLookup(std::shared_ptr<korvane::platform::FileReader> files,
                          QStringList directories = defaultDirectories());
    ~VendorLookup();

    // Safe from any thread. The first call that needs the registry reads it
    // (tens of milliseconds), so never call it on the UI thread; a registry
    // that cannot be read makes every maker unknown, said once in the log.
    Vendor vendorOf(const korvane::platform::MacAddress& address);

private:
    const VendorRegistry& registry();

    std::shared_ptr<korvane::platform::FileReader> files_;
    QStringList directories_;
    std::once_flag loaded_;
    VendorRegistry registry_;
};

} // namespace KeLibs
