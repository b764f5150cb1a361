#pragma once

#include "platform/MessageDialog.h"

#include <QPointer>

#include <deque>
#include <memory>

class QDialog;
class QWidget;

namespace korvane::platform {

// Modal message dialogs that never block the GUI thread: each is opened with
// open() and completes when it closes. One is on screen at a time; a dialog
// asked for while another is open waits in line (first asked, first shown).
//
// The first command is the default, which Enter chooses unless focus is on
// another button. Closing a dialog without a button (Escape, the window's
// close box) chooses no command: it completes with an empty UICommand and
// calls no handler. The window's title is the program's; a dialog's title
// shows above its content.
class QtMessageDialogs final : public MessageDialogs {
public:
    // Object names, so that tests and accessibility tools find the parts.
    static constexpr const char* DialogName = "korvaneMessageDialog";
    static constexpr const char* TitleName = "korvaneMessageDialogTitle";
    static constexpr const char* ContentName = "korvaneMessageDialogContent";
    static constexpr const char* CommandName = "korvaneMessageDialogCommand";

    // Dialogs are modal to `parent` (the main window), or to the application without one.
    explicit QtMessageDialogs(QWidget* parent = nullptr);
    ~QtMessageDialogs() override;

    QtMessageDialogs(const QtMessageDialogs&) = delete;
    QtMessageDialogs& operator=(const QtMessageDialogs&) = delete;

    Async<UICommand> ShowAsync(MessageDialog dialog) override;

    // Closes the dialog on screen and drops those waiting, each as if closed
    // without a button: when the process is asked to end, no dialog holds it.
    void closeAll();

private:
    struct Request {
        MessageDialog dialog;
        Async<UICommand>::Completer completer;
    };

    void showNext();
    void closed(const UICommand* chosen);

    QPointer<QWidget> parent_;
    std::deque<Request> waiting_;
    QPointer<QDialog> current_;
    std::shared_ptr<Request> shown_; // the request behind current_

};

} // namespace korvane::platform
