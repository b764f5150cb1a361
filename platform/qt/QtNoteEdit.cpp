#include "platform/qt/QtNoteEdit.h"

#include <QTextDocument>

namespace korvane::platform {

namespace {

constexpr int RoomyLines = 3;

} // namespace

QtNoteEdit::QtNoteEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int QtNoteEdit::heightOfLines(int lines) const
{
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    return lines * fontMetrics().lineSpacing() + margins + 2 * frameWidth();
}

QSize QtNoteEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightOfLines(RoomyLines)};
}

QSize QtNoteEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightOfLines(1)};
}

} // namespace korvane::platform
