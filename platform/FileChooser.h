#pragma once

#include "platform/Async.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::platform {

struct ChosenFile {
    QString path;
    QString nameFilter; // the one of the offered filters the user chose
};

// The desktop's file chooser. UI thread only.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // Asks where to save, offering `nameFilters` ("CSV (*.csv)") and starting
    // at `suggestedName`; returns at once. Nothing when the user cancels.
    virtual Async<std::optional<ChosenFile>> ChooseSaveFileAsync(const QString& title, const QString& suggestedName,
                                                                  const QStringList& nameFilters) = 0;
};

} // namespace korvane::platform
