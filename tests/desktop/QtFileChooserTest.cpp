#include "platform/desktop/QtFileChooser.h"

#include "EventWait.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvane::platform;

namespace {

Task record(Async<std::optional<ChosenFile>> choice, std::optional<std::optional<ChosenFile>>& result)
{
    result = co_await choice;
}

QFileDialog* openDialog()
{
    QFileDialog* found = nullptr;
    waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

const QStringList filters{QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)")};

TEST(QtFileChooserTest, ReturnsAtOnceAndGivesTheChosenFileAndFilter)
{
    QTemporaryDir folder;
    QWidget window;
    window.show();
    QtFileChooser chooser(&window);
    std::optional<std::optional<ChosenFile>> result;
    record(chooser.ChooseSaveFileAsync(QStringLiteral("Xuất danh sách"), QStringLiteral("korvane.csv"), filters), result);
    EXPECT_FALSE(result.has_value()) << "the dialog must not block the caller";

    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Xuất danh sách"));
    EXPECT_EQ(dialog->nameFilters(), filters);
    EXPECT_TRUE(dialog->isModal()) << "modal to the window";
    dialog->setDirectory(folder.path());
    dialog->selectNameFilter(filters[1]);
    dialog->selectFile(folder.filePath(QStringLiteral("kho.json")));
    static_cast<QDialog*>(dialog)->accept();

    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->path, folder.filePath(QStringLiteral("kho.json")));
    EXPECT_EQ((*result)->nameFilter, filters[1]);
}

TEST(QtFileChooserTest, GivesNothingWhenCancelled)
{
    QtFileChooser chooser(nullptr);
    std::optional<std::optional<ChosenFile>> result;
    record(chooser.ChooseSaveFileAsync(QStringLiteral("Xuất danh sách"), QStringLiteral("korvane.csv"), filters), result);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

} // namespace
