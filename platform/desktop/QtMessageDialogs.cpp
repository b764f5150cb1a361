#include "platform/desktop/QtMessageDialogs.h"

#include "libs/DisplayText.h"
#include "platform/ExceptionText.h"
#include "platform/Log.h"
#include "platform/qt/QtWrappingLabel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <utility>

namespace korvane::platform {

QtMessageDialogs::QtMessageDialogs(QWidget* parent) : parent_(parent) {}

QtMessageDialogs::~QtMessageDialogs()
{
    const auto gone = std::make_exception_ptr(std::runtime_error("message dialogs destroyed"));
    if (current_) {
        current_->disconnect();
        delete current_.data();
    }
    if (shown_)
        shown_->completer.fail(gone);
    for (Request& request : waiting_)
        request.completer.fail(gone);
}

Async<UICommand> QtMessageDialogs::ShowAsync(MessageDialog dialog)
{
    auto [async, completer] = Async<UICommand>::create();
    waiting_.push_back(Request{std::move(dialog), completer});
    showNext();
    return async;
}

void QtMessageDialogs::closeAll()
{
    std::deque<Request> waiting = std::exchange(waiting_, {});
    if (current_)
        current_->reject(); // finishes it now, with nothing waiting to follow
    for (Request& request : waiting)
        request.completer.complete(UICommand{});
}

void QtMessageDialogs::showNext()
{
    if (current_ || waiting_.empty())
        return;
    shown_ = std::make_shared<Request>(std::move(waiting_.front()));
    waiting_.pop_front();
    const MessageDialog& request = shown_->dialog;

    auto* dialog = new QDialog(parent_.data());
    dialog->setObjectName(QLatin1String(DialogName));
    // Both may carry text from the network (an address, a version).
    const QString title = KeLibs::displayText(request.Title.value_or(QString()));
    const QString text = KeLibs::displayText(request.Content);
    // The text is read from its label; as the description too it was read twice.
    dialog->setAccessibleName(title);
    // A window always has a title bar, and an empty one is read as nothing:
    // it names the program; the dialog's own title stands in the dialog.
    dialog->setWindowTitle(QStringLiteral("korvane"));
    // Its default button shows its focus from the start, as after a Tab.
    dialog->setAttribute(Qt::WA_KeyboardFocusChange);

    auto* layout = new QVBoxLayout(dialog);
    if (request.Title) {
        auto* heading = new QtWrappingLabel(dialog);
        heading->setObjectName(QLatin1String(TitleName));
        heading->setText(title);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        layout->addWidget(heading);
    }
    auto* content = new QtWrappingLabel(dialog); // plain text, wraps even a long word
    content->setObjectName(QLatin1String(ContentName));
    content->setText(text);
    layout->addWidget(content);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto chosen = std::make_shared<int>(-1);
    for (int i = 0; i < static_cast<int>(request.Commands.size()); ++i) {
        auto* button = new QPushButton(request.Commands[i].Label, dialog);
        button->setObjectName(QLatin1String(CommandName));
        button->setAccessibleName(request.Commands[i].Label);
        // Enter presses the focused button; elsewhere it presses the first.
        button->setAutoDefault(true);
        if (i == 0) {
            button->setDefault(true);
            button->setFocus(Qt::OtherFocusReason);
        }
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, i] {
            *chosen = i;
            dialog->accept();
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, chosen] {
        const int index = *chosen; // held here: disconnecting drops the captures
        dialog->disconnect();      // no second outcome from `destroyed`
        dialog->deleteLater();
        closed(index >= 0 ? &shown_->dialog.Commands[index] : nullptr);
        showNext();
    });
    // Its window went away under it (the parent was destroyed).
    QObject::connect(dialog, &QObject::destroyed, [this] {
        qCWarning(lcPlatform, "a message dialog was destroyed while open");
        current_ = nullptr;
        const auto gone = std::make_exception_ptr(std::runtime_error("message dialog destroyed"));
        std::exchange(shown_, nullptr)->completer.fail(gone);
        showNext();
    });

    current_ = dialog;
    dialog->open();
}

void QtMessageDialogs::closed(const UICommand* chosen)
{
    // The next dialog may be asked for from the handler or the completion.
    const std::shared_ptr<Request> request = std::exchange(shown_, nullptr);
    current_ = nullptr;
    if (!chosen) {
        request->completer.complete(UICommand{});
        return;
    }
    if (chosen->Invoked) {
        try {
            chosen->Invoked(*chosen);
        } catch (...) {
            qCWarning(lcPlatform) << "a dialog command's handler failed:" << qUtf8Printable(exceptionText());
        }
    }
    request->completer.complete(*chosen);
}

} // namespace korvane::platform
