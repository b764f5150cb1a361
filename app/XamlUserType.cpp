#include "app/XamlUserType.h"

#include <utility>

namespace korvane {

XamlUserType::XamlUserType(QString fullName, platform::TypeName type, std::shared_ptr<platform::XamlType> baseType)
    : fullName_(std::move(fullName)), type_(std::move(type)), baseType_(std::move(baseType))
{
}

QString XamlUserType::FullName() const
{
    return fullName_;
}

platform::TypeName XamlUserType::UnderlyingType() const
{
    return type_;
}

std::shared_ptr<platform::XamlType> XamlUserType::BaseType() const
{
    return baseType_;
}

bool XamlUserType::IsLocalType() const
{
    return isLocalType_;
}

std::unique_ptr<platform::UIElement> XamlUserType::ActivateInstance() const
{
    if (!activator_)
        return nullptr;
    return activator_();
}

void XamlUserType::SetActivator(Activator activator)
{
    activator_ = std::move(activator);
}

void XamlUserType::SetIsLocalType(bool isLocalType)
{
    isLocalType_ = isLocalType;
}

} // namespace korvane
