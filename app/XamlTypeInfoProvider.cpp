#include "app/XamlTypeInfoProvider.h"

#include "app/XamlSystemBaseType.h"

#include <array>

namespace korvane {

using platform::TypeKind;
using platform::TypeName;
using platform::XamlType;

namespace {

constexpr int TYPE_COUNT = 3;
constexpr int MAIN_PAGE_INDEX = 0;

const QString PAGE_NAME = QStringLiteral("Windows.UI.Xaml.Controls.Page");

const std::array<QString, TYPE_COUNT> TYPE_NAMES = {
    QStringLiteral("korvane.MainPage"),
    PAGE_NAME,
    QStringLiteral("Windows.UI.Xaml.Controls.UserControl"),
};

const std::array<TypeName, TYPE_COUNT> TYPES = {
    TypeName{TYPE_NAMES[0], TypeKind::Custom},
    TypeName{TYPE_NAMES[1], TypeKind::Metadata},
    TypeName{TYPE_NAMES[2], TypeKind::Metadata},
};

} // namespace

const TypeName XamlTypeInfoProvider::MainPageType = TYPES[MAIN_PAGE_INDEX];

XamlTypeInfoProvider::XamlTypeInfoProvider(Activator createMainPage) : createMainPage_(std::move(createMainPage))
{
}

std::shared_ptr<XamlType> XamlTypeInfoProvider::GetXamlTypeByType(const TypeName& type)
{
    if (type.Name.isEmpty())
        return nullptr;
    if (auto found = xamlTypeCacheByType_.find({type.Name, type.Kind}); found != xamlTypeCacheByType_.end())
        return found->second;
    for (int index = 0; index < TYPE_COUNT; ++index) {
        if (TYPES[index] == type)
            return cache(index);
    }
    return nullptr;
}

std::shared_ptr<XamlType> XamlTypeInfoProvider::GetXamlTypeByName(const QString& typeName)
{
    if (typeName.isEmpty())
        return nullptr;
    if (auto found = xamlTypeCacheByName_.constFind(typeName); found != xamlTypeCacheByName_.cend())
        return found.value();
    for (int index = 0; index < TYPE_COUNT; ++index) {
        if (TYPE_NAMES[index] == typeName)
            return cache(index);
    }
    return nullptr;
}

std::shared_ptr<XamlType> XamlTypeInfoProvider::cache(int typeIndex)
{
    auto type = CreateXamlType(typeIndex);
    xamlTypeCacheByName_.insert(type->FullName(), type);
    const TypeName identity = type->UnderlyingType();
    xamlTypeCacheByType_[{identity.Name, identity.Kind}] = type;
    return type;
}

std::shared_ptr<XamlType> XamlTypeInfoProvider::CreateXamlType(int typeIndex)
{
    if (typeIndex != MAIN_PAGE_INDEX)
        return std::make_shared<XamlSystemBaseType>(TYPE_NAMES[typeIndex], TYPES[typeIndex]);
    auto type = std::make_shared<XamlUserType>(TYPE_NAMES[typeIndex], TYPES[typeIndex], GetXamlTypeByName(PAGE_NAME));
    type->SetActivator(createMainPage_);
    type->SetIsLocalType(true);
    return type;
}

} // namespace korvane
