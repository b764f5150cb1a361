#include "platform/qt/QtTextBlock.h"

#include <QLabel>

namespace korvane::platform {

QtTextBlock::QtTextBlock(QLabel& label) : label_(label)
{
    label_.setTextFormat(Qt::PlainText);
}

void QtTextBlock::SetText(const QString& text)
{
    label_.setText(text);
    label_.setAccessibleName(text);
}

QString QtTextBlock::GetText() const
{
    return label_.text();
}

} // namespace korvane::platform
