#pragma once

#include "platform/Shell.h"

namespace korvane {

// A platform type the markup names; the platform makes its instances.
class XamlSystemBaseType final : public platform::XamlType {
public:
    XamlSystemBaseType(QString fullName, platform::TypeName type);

    QString FullName() const override;
    platform::TypeName UnderlyingType() const override;
    std::shared_ptr<platform::XamlType> BaseType() const override;
    bool IsLocalType() const override;
    std::unique_ptr<platform::UIElement> ActivateInstance() const override;

private:
    QString fullName_;
    platform::TypeName type_;
};

} // namespace korvane
