#include "app/XamlSystemBaseType.h"

#include <utility>

namespace korvane {

XamlSystemBaseType::XamlSystemBaseType(QString fullName, platform::TypeName type)
    : fullName_(std::move(fullName)), type_(std::move(type))
{
}

QString XamlSystemBaseType::FullName() const
{
    return fullName_;
}

platform::TypeName XamlSystemBaseType::UnderlyingType() const
{
    return type_;
}

std::shared_ptr<platform::XamlType> XamlSystemBaseType::BaseType() const
{
    return nullptr;
}

bool XamlSystemBaseType::IsLocalType() const
{
    return false;
}

std::unique_ptr<platform::UIElement> XamlSystemBaseType::ActivateInstance() const
{
    return nullptr;
}

} // namespace korvane
