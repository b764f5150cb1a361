#pragma once

#include "app/XamlUserType.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <utility>

namespace korvane {

// The descriptions of the types the frame and the markup name: the main page
// and the two platform types it derives from. Each is made once, on first
// lookup, and kept. UI thread only.
class XamlTypeInfoProvider {
public:
    explicit XamlTypeInfoProvider(Activator createMainPage);

    // None for an unregistered type or name; a miss caches nothing.
    std::shared_ptr<platform::XamlType> GetXamlTypeByType(const platform::TypeName& type);
    std::shared_ptr<platform::XamlType> GetXamlTypeByName(const QString& typeName);

    static const platform::TypeName MainPageType;

private:
    std::shared_ptr<platform::XamlType> CreateXamlType(int typeIndex);
    std::shared_ptr<platform::XamlType> cache(int typeIndex);

    using TypeKey = std::pair<QString, platform::TypeKind>;

    Activator createMainPage_;
    QHash<QString, std::shared_ptr<platform::XamlType>> xamlTypeCacheByName_;
    std::map<TypeKey, std::shared_ptr<platform::XamlType>> xamlTypeCacheByType_;
};

} // namespace korvane
