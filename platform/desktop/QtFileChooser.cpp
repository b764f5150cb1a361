#include "platform/desktop/QtFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace korvane::platform {

QtFileChooser::QtFileChooser(QWidget* window)
    : window_(window)
{
}

Async<std::optional<ChosenFile>> QtFileChooser::ChooseSaveFileAsync(const QString& title, const QString& suggestedName,
                                                                    const QStringList& nameFilters)
{
    auto [result, completer] = Async<std::optional<ChosenFile>>::create();
    auto* dialog = new QFileDialog(window_, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog->setDirectory(documents.isEmpty() ? QDir::homePath() : documents);
    dialog->selectFile(suggestedName);
    // Completes exactly once: finished comes for accept, reject and close.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completer](int outcome) {
        const QStringList files = dialog->selectedFiles();
        if (outcome != QDialog::Accepted || files.isEmpty()) {
            completer.complete(std::optional<ChosenFile>{});
            return;
        }
        completer.complete(std::optional<ChosenFile>{ChosenFile{files.front(), dialog->selectedNameFilter()}});
    });
    dialog->open();
    return result;
}

} // namespace korvane::platform
