#include "platform/desktop/QtMessageDialogs.h"

#include "EventWait.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace korvane::platform;

namespace {

Task record(Async<UICommand> shown, std::optional<UICommand>& chosen, QStringList& journal)
{
    chosen = co_await shown;
    journal << QStringLiteral("completed ") + chosen->Label;
}

QList<QDialog*> openDialogs()
{
    QList<QDialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(QtMessageDialogs::DialogName))
            found << dialog;
    }
    return found;
}

QDialog* theOpenDialog()
{
    QDialog* dialog = nullptr;
    EXPECT_TRUE(waitFor([&] {
        const QList<QDialog*> open = openDialogs();
        dialog = open.size() == 1 ? open.front() : nullptr;
        return dialog != nullptr;
    })) << "expected exactly one open dialog";
    return dialog;
}

QString contentOf(QDialog* dialog)
{
    return dialog->findChild<QLabel*>(QLatin1String(QtMessageDialogs::ContentName))->text();
}

// The buttons as they stand on screen, left to right.
QList<QPushButton*> buttonsOf(QDialog* dialog)
{
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>(QLatin1String(QtMessageDialogs::CommandName));
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

QStringList labelsOf(const QList<QPushButton*>& buttons)
{
    QStringList labels;
    for (QPushButton* button : buttons)
        labels << button->text();
    return labels;
}

class QtMessageDialogsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A failed test must not leave a modal dialog to the next.
        for (QDialog* dialog : openDialogs())
            dialog->reject();
        waitFor([] { return openDialogs().isEmpty(); });
    }

    UICommand command(const QString& label, bool withHandler)
    {
        if (!withHandler)
            return UICommand{label, {}};
        return UICommand{label, [this](const UICommand& chosen) { journal << QStringLiteral("invoked ") + chosen.Label; }};
    }

    QtMessageDialogs dialogs;
    QStringList journal;
};

TEST_F(QtMessageDialogsTest, ShowsContentAsPlainTextAndTitleOnlyWhenGiven)
{
    const struct {
        const char* content;
        std::optional<QString> title;
        const char* reason;
    } rows[] = {
        {"<b>x</b>", std::nullopt, "markup shows literally; no title"},
        {"Kh\xC3\xB4ng th\xE1\xBB\x83 m\xE1\xBB\x9F <a href='x'>y</a>", QString::fromUtf8("C\xE1\xBA\xADp nh\xE1\xBA\xADt"),
         "Vietnamese content and a title"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        std::optional<UICommand> chosen;
        record(dialogs.ShowAsync(MessageDialog{QString::fromUtf8(row.content), row.title,
                                               {command(QStringLiteral("OK"), false)}}),
               chosen, journal);
        QDialog* dialog = theOpenDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(contentOf(dialog), QString::fromUtf8(row.content));
        EXPECT_EQ(dialog->findChild<QLabel*>(QLatin1String(QtMessageDialogs::ContentName))->textFormat(),
                  Qt::PlainText);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("korvane")) << "a window's title bar is never empty";
        auto* heading = dialog->findChild<QLabel*>(QLatin1String(QtMessageDialogs::TitleName));
        EXPECT_EQ(heading ? std::optional(heading->text()) : std::nullopt, row.title) << "the title stands in the dialog";
        if (heading) {
            EXPECT_EQ(heading->textFormat(), Qt::PlainText);
        }
        EXPECT_NE(dialog->windowModality(), Qt::NonModal);
        buttonsOf(dialog).front()->click();
        EXPECT_TRUE(waitFor([&] { return chosen.has_value(); }));
    }
}

TEST_F(QtMessageDialogsTest, ChoosingCallsItsHandlerThenCompletesWithIt)
{
    const struct {
        int choose;
        const char* expected;
        const char* reason;
    } rows[] = {
        {0, "invoked Có,completed Có", "the first command, with a handler"},
        {1, "completed Không", "the second command, without one"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        journal.clear();
        std::optional<UICommand> chosen;
        record(dialogs.ShowAsync(MessageDialog{QStringLiteral("?"), std::nullopt,
                                               {command(QStringLiteral("Có"), true),
                                                command(QStringLiteral("Không"), false)}}),
               chosen, journal);
        QDialog* dialog = theOpenDialog();
        ASSERT_NE(dialog, nullptr);
        const QList<QPushButton*> buttons = buttonsOf(dialog);
        EXPECT_EQ(labelsOf(buttons), (QStringList{QStringLiteral("Có"), QStringLiteral("Không")}))
            << "buttons in the order appended";
        EXPECT_TRUE(journal.isEmpty());

        buttons[row.choose]->click();
        ASSERT_TRUE(waitFor([&] { return chosen.has_value(); }));
        EXPECT_EQ(journal.join(u','), QString::fromUtf8(row.expected));
        EXPECT_TRUE(waitFor([] { return openDialogs().isEmpty(); }));
    }
}

TEST_F(QtMessageDialogsTest, ClosingWithoutAButtonChoosesNothing)
{
    std::optional<UICommand> chosen;
    record(dialogs.ShowAsync(MessageDialog{QStringLiteral("?"), std::nullopt, {command(QStringLiteral("Có"), true)}}),
           chosen, journal);
    QDialog* dialog = theOpenDialog();
    ASSERT_NE(dialog, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);

    ASSERT_TRUE(waitFor([&] { return chosen.has_value(); }));
    EXPECT_TRUE(chosen->Label.isEmpty());
    EXPECT_EQ(journal, QStringList{QStringLiteral("completed ")}) << "no handler runs";
}

// As a desktop dialog answers the keyboard: the first command is the default
// and has the focus, shown, from the start.
TEST_F(QtMessageDialogsTest, EnterChoosesTheFocusedOrFirstCommandAndEscapeChoosesNone)
{
    const struct {
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char* expected;
        const char* reason;
    } rows[] = {
        {{{Qt::Key_Return, Qt::NoModifier}}, "invoked Có,completed Có", "Enter chooses the first command"},
        {{{Qt::Key_Enter, Qt::KeypadModifier}}, "invoked Có,completed Có", "so does the keypad's Enter"},
        {{{Qt::Key_Space, Qt::NoModifier}}, "invoked Có,completed Có", "Space presses the focused first button"},
        {{{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}, "completed Không",
         "Enter on another focused button chooses that one"},
        {{{Qt::Key_Escape, Qt::NoModifier}}, "completed ", "Escape closes without choosing: no handler runs"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        journal.clear();
        std::optional<UICommand> chosen;
        record(dialogs.ShowAsync(MessageDialog{QStringLiteral("?"), std::nullopt,
                                               {command(QStringLiteral("Có"), true),
                                                command(QStringLiteral("Không"), false)}}),
               chosen, journal);
        QDialog* dialog = theOpenDialog();
        ASSERT_NE(dialog, nullptr);
        const QList<QPushButton*> buttons = buttonsOf(dialog);
        ASSERT_EQ(buttons.size(), 2);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == buttons[0]; })) << "the first has the focus";
        EXPECT_TRUE(buttons[0]->isDefault());
        // The focus ring: the focused button's edge differs from the other's.
        const QImage focused = buttons[0]->grab().toImage();
        const QImage other = buttons[1]->grab().toImage();
        const int middle = focused.height() / 2;
        EXPECT_TRUE(focused.pixel(1, middle) != other.pixel(1, middle) ||
                    focused.pixel(0, middle) != other.pixel(0, middle))
            << "the focused button shows its focus as the dialog opens";

        for (const auto& [key, modifiers] : row.keys)
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        ASSERT_TRUE(waitFor([&] { return chosen.has_value(); }));
        EXPECT_EQ(journal.join(u','), QString::fromUtf8(row.expected));
        EXPECT_TRUE(waitFor([] { return openDialogs().isEmpty(); }));
    }
}

TEST_F(QtMessageDialogsTest, SecondDialogWaitsUntilTheFirstCloses)
{
    std::optional<UICommand> first;
    std::optional<UICommand> second;
    record(dialogs.ShowAsync(MessageDialog{QStringLiteral("first"), std::nullopt, {command(QStringLiteral("A"), false)}}),
           first, journal);
    record(dialogs.ShowAsync(MessageDialog{QStringLiteral("second"), std::nullopt, {command(QStringLiteral("B"), false)}}),
           second, journal);

    QDialog* dialog = theOpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(contentOf(dialog), QStringLiteral("first"));
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialogs().size(), 1) << "the second is not shown over the first";

    buttonsOf(dialog).front()->click();
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    EXPECT_FALSE(second.has_value());
    ASSERT_TRUE(waitFor([] {
        const QList<QDialog*> open = openDialogs();
        return open.size() == 1 && contentOf(open.front()) == QStringLiteral("second");
    })) << "the second follows once the first has closed";

    buttonsOf(openDialogs().front()).front()->click();
    ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
    EXPECT_EQ(journal, (QStringList{QStringLiteral("completed A"), QStringLiteral("completed B")}));
}

// Asked to end, the process closes what is on screen and drops what waits;
// neither runs a command's handler.
TEST_F(QtMessageDialogsTest, CloseAllClosesTheOpenOneAndDropsTheWaiting)
{
    std::optional<UICommand> first;
    std::optional<UICommand> second;
    record(dialogs.ShowAsync(MessageDialog{QStringLiteral("first"), std::nullopt, {command(QStringLiteral("A"), true)}}),
           first, journal);
    record(dialogs.ShowAsync(MessageDialog{QStringLiteral("second"), std::nullopt, {command(QStringLiteral("B"), true)}}),
           second, journal);
    ASSERT_NE(theOpenDialog(), nullptr);

    dialogs.closeAll();
    ASSERT_TRUE(waitFor([&] { return first.has_value() && second.has_value(); }));
    EXPECT_TRUE(first->Label.isEmpty());
    EXPECT_TRUE(second->Label.isEmpty());
    EXPECT_EQ(journal, (QStringList{QStringLiteral("completed "), QStringLiteral("completed ")})) << "no handler ran";
    QCoreApplication::processEvents();
    EXPECT_TRUE(openDialogs().isEmpty()) << "the waiting one was never shown";
}

// Dialogs still waiting when the backend goes away fail rather than hang.
TEST(QtMessageDialogsLifetime, PendingDialogsFailWhenTheBackendIsDestroyed)
{
    std::optional<bool> firstFailed;
    std::optional<bool> secondFailed;
    auto watch = [](Async<UICommand> shown, std::optional<bool>& failed) -> Task {
        try {
            co_await shown;
            failed = false;
        } catch (const std::exception&) {
            failed = true;
        }
    };
    {
        QtMessageDialogs dialogs;
        watch(dialogs.ShowAsync(MessageDialog{QStringLiteral("open"), std::nullopt, {UICommand{QStringLiteral("A"), {}}}}),
              firstFailed);
        watch(dialogs.ShowAsync(
                  MessageDialog{QStringLiteral("waiting"), std::nullopt, {UICommand{QStringLiteral("B"), {}}}}),
              secondFailed);
    }
    EXPECT_EQ(firstFailed, true);
    EXPECT_EQ(secondFailed, true);
    EXPECT_TRUE(openDialogs().isEmpty());
}

} // namespace
