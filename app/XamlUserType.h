#pragma once

#include "platform/Shell.h"

#include <functional>

namespace korvane {

// Makes a new instance of a type of the application.
using Activator = std::function<std::unique_ptr<platform::UIElement>()>;

// A type of the application itself, created through its activator.
class XamlUserType final : public platform::XamlType {
public:
    XamlUserType(QString fullName, platform::TypeName type, std::shared_ptr<platform::XamlType> baseType);

    QString FullName() const override;
    platform::TypeName UnderlyingType() const override;
    std::shared_ptr<platform::XamlType> BaseType() const override;
    bool IsLocalType() const override;
    std::unique_ptr<platform::UIElement> ActivateInstance() const override;

    void SetActivator(Activator activator);
    void SetIsLocalType(bool isLocalType);

private:
    QString fullName_;
    platform::TypeName type_;
    std::shared_ptr<platform::XamlType> baseType_;
    Activator activator_;
    bool isLocalType_ = false;
};

} // namespace korvane
