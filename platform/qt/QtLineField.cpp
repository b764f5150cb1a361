#include "platform/qt/QtLineField.h"

#include <QLineEdit>

#include <algorithm>

#include <utility>

namespace korvane::platform {

QtLineField::QtLineField(QLineEdit& field) : field_(field) {}

QtLineField::~QtLineField()
{
    QObject::disconnect(edited_);
    QObject::disconnect(finished_);
}

QString QtLineField::Text() const
{
    return field_.text();
}

void QtLineField::SetText(const QString& text)
{
    if (text == field_.text())
        return;
    const int cursor = field_.cursorPosition();
    field_.setText(text);
    field_.setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
}

void QtLineField::SetPlaceholder(const QString& text)
{
    field_.setPlaceholderText(text);
}

void QtLineField::SetEnabled(bool enabled)
{
    field_.setEnabled(enabled);
}

void QtLineField::SetWhyOff(const QString& reason)
{
    field_.setToolTip(reason);
    field_.setAccessibleDescription(reason);
}

void QtLineField::SetEdited(std::function<void()> handler)
{
    QObject::disconnect(edited_);
    if (handler)
        edited_ = QObject::connect(&field_, &QLineEdit::textEdited, &field_, [handler = std::move(handler)] { handler(); });
}

void QtLineField::SetEditingFinished(std::function<void()> handler)
{
    QObject::disconnect(finished_);
    if (handler)
        finished_ = QObject::connect(&field_, &QLineEdit::editingFinished, &field_, std::move(handler));
}

} // namespace korvane::platform
