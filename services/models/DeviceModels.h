#pragma once

#include <QString>

namespace KeServices::Models {

// One discovered device as the device browser keeps it. A plain record: no
// equality, no text form; two records are the same only if they are one object.
class DeviceModels {
public:
    DeviceModels(QString realname, QString ip);
    DeviceModels(QString realname, QString ip, QString key);
    DeviceModels(QString name, QString realname, QString ip, QString key);

    QString Name;     // shown for the device
    QString RealName; // as the device reported it
    QString IP;       // sender address of its reply
    QString Key;      // empty for every record the system creates
};

} // namespace KeServices::Models
