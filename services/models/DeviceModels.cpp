#include "services/models/DeviceModels.h"

#include <utility>

namespace KeServices::Models {

DeviceModels::DeviceModels(QString realname, QString ip)
    : DeviceModels(realname, realname, std::move(ip), QString(""))
{
}

DeviceModels::DeviceModels(QString realname, QString ip, QString key)
    : DeviceModels(realname, realname, std::move(ip), std::move(key))
{
}

DeviceModels::DeviceModels(QString name, QString realname, QString ip, QString key)
    : Name(std::move(name)), RealName(std::move(realname)), IP(std::move(ip)), Key(std::move(key))
{
}

} // namespace KeServices::Models
