#include "platform/qt/QtTextBlock.h"

#include "platform/qt/QtNotification.h"
#include "platform/qt/QtStatusLabel.h"

namespace korvane::platform {

QtTextBlock::QtTextBlock(QtStatusLabel& label) : label_(label)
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

void QtTextBlock::Announce(const QString& text)
{
    label_.notification().raise(text);
}

} // namespace korvane::platform
