#include "platform/desktop/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace korvane::platform {

QtClipboard::QtClipboard() : QtClipboard(*QGuiApplication::clipboard()) {}

QtClipboard::QtClipboard(QClipboard& clipboard) : clipboard_(clipboard) {}

void QtClipboard::SetText(const QString& text)
{
    clipboard_.setText(text, QClipboard::Clipboard);
}

} // namespace korvane::platform
