#pragma once

#include "platform/FileChooser.h"

#include <QPointer>
#include <QWidget>

namespace korvane::platform {

// Qt's file dialog, the desktop's own where it has one (through the XDG
// portal when the desktop runs one), opened without blocking the UI thread.
class QtFileChooser final : public FileChooser {
public:
    // The dialog is modal to `window`, which may be null.
    explicit QtFileChooser(QWidget* window);

    Async<std::optional<ChosenFile>> ChooseSaveFileAsync(const QString& title, const QString& suggestedName,
                                                         const QStringList& nameFilters) override;

private:
    QPointer<QWidget> window_;
};

} // namespace korvane::platform
