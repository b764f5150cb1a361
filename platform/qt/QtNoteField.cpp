#include "platform/qt/QtNoteField.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

#include <utility>

namespace korvane::platform {

QtNoteField::QtNoteField(QPlainTextEdit& field) : field_(field)
{
    field_.setTabChangesFocus(true);
    field_.installEventFilter(this);
    connect(&field_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_ && edited_)
            edited_();
    });
}

QtNoteField::~QtNoteField()
{
    field_.removeEventFilter(this);
}

QString QtNoteField::Text() const
{
    return field_.toPlainText();
}

void QtNoteField::SetText(const QString& text)
{
    if (text == field_.toPlainText())
        return;
    const int cursor = field_.textCursor().position();
    settingText_ = true;
    field_.setPlainText(text);
    settingText_ = false;
    QTextCursor moved = field_.textCursor();
    moved.setPosition(std::min(cursor, static_cast<int>(field_.document()->characterCount()) - 1));
    field_.setTextCursor(moved);
}

void QtNoteField::SetPlaceholder(const QString& text)
{
    field_.setPlaceholderText(text);
}

void QtNoteField::SetEnabled(bool enabled)
{
    field_.setEnabled(enabled);
}

void QtNoteField::SetWhyOff(const QString& reason)
{
    field_.setToolTip(reason);
    field_.setAccessibleDescription(reason);
}

void QtNoteField::SetEdited(std::function<void()> handler)
{
    edited_ = std::move(handler);
}

void QtNoteField::SetEditingFinished(std::function<void()> handler)
{
    finished_ = std::move(handler);
}

bool QtNoteField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &field_ && event->type() == QEvent::FocusOut && finished_)
        finished_();
    return false;
}

} // namespace korvane::platform
