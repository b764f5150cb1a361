#include "platform/qt/QtAppBarToggleButton.h"

#include <QShortcut>
#include <QToolButton>

#include <utility>

namespace korvane::platform {

namespace {

// Owned by the button: a tool button answers Space by itself, but not Enter.
void pressOn(Qt::Key key, QToolButton& button)
{
    auto* shortcut = new QShortcut(QKeySequence(key), &button);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &button, &QToolButton::click);
}

} // namespace

QtAppBarToggleButton::QtAppBarToggleButton(QToolButton& button)
    : button_(button)
{
    button_.setCheckable(false);
    pressOn(Qt::Key_Return, button_);
    pressOn(Qt::Key_Enter, button_);
}

void QtAppBarToggleButton::SetClick(std::function<void()> handler)
{
    click_.set(button_, std::move(handler));
}

} // namespace korvane::platform
