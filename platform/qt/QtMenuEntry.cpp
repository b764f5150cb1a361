#include "platform/qt/QtMenuEntry.h"

#include <QAction>

#include <utility>

namespace korvane::platform {

QtMenuEntry::QtMenuEntry(QAction& action) : action_(action) {}

QtMenuEntry::~QtMenuEntry()
{
    QObject::disconnect(invoked_);
}

bool QtMenuEntry::IsChecked() const
{
    return action_.isChecked();
}

void QtMenuEntry::SetChecked(bool checked)
{
    action_.setChecked(checked);
}

void QtMenuEntry::SetEnabled(bool enabled)
{
    action_.setEnabled(enabled);
}

void QtMenuEntry::SetInvoked(std::function<void()> handler)
{
    QObject::disconnect(invoked_);
    if (handler)
        invoked_ = QObject::connect(&action_, &QAction::triggered, &action_, [handler = std::move(handler)] { handler(); });
}

} // namespace korvane::platform
