#include "services/models/DeviceRecordRules.h"

#include "libs/IString.h"

#include <QStringList>

#include <array>

namespace KeServices::Models {

namespace {

const std::array<QString, 3> MODEL_CODES = {
    QStringLiteral("tamble"),
    QStringLiteral("ruskel"),
    QStringLiteral("vispen"),
};

const QString NAME_MARK = QStringLiteral("<");

constexpr qsizetype NAME_TRAILER = 2;

} // namespace

std::optional<QString> modelCode(const QString& name)
{
    for (const QString& code : MODEL_CODES) {
        if (name.startsWith(code, Qt::CaseSensitive))
            return code;
    }
    return std::nullopt;
}

DeviceModels deviceRecord(const QString& ip, const QString& name)
{
    if (!name.contains(NAME_MARK))
        return {QString(), name, ip, QString()};

    // An accepted name starts with its model code, so the first piece exists.
    // A missing or too short second piece leaves the display name empty: the
    // device is still listed, under its reported name.
    const QStringList pieces = KeLibs::IString::Split(name, NAME_MARK);
    const QString realName = pieces.value(0);
    const QString second = pieces.value(1);
    const QString displayName = second.size() < NAME_TRAILER ? QString() : second.chopped(NAME_TRAILER);
    return {displayName, realName, ip, QString()};
}

} // namespace KeServices::Models
