#include "platform/qt/QtChoiceMenu.h"

#include "platform/qt/QtNotification.h"

#include <QAction>
#include <QActionGroup>

#include <utility>

namespace korvane::platform {

QtChoiceMenu::QtChoiceMenu(QActionGroup& entries, QtNotification& announcer, QStringList settings)
    : entries_(entries), announcer_(announcer), settings_(std::move(settings))
{
    // Whether or not the page listens.
    announced_ = QObject::connect(&entries_, &QActionGroup::triggered, &entries_, [this](QAction* action) {
        const qsizetype index = entries_.actions().indexOf(action);
        if (index >= 0 && index < settings_.size())
            announcer_.raise(settings_[index]);
    });
}

QtChoiceMenu::~QtChoiceMenu()
{
    QObject::disconnect(announced_);
    QObject::disconnect(picked_);
}

int QtChoiceMenu::SelectedIndex() const
{
    return static_cast<int>(entries_.actions().indexOf(entries_.checkedAction()));
}

void QtChoiceMenu::SetSelectedIndex(int index)
{
    const QList<QAction*> actions = entries_.actions();
    if (index >= 0 && index < actions.size())
        actions[index]->setChecked(true);
}

void QtChoiceMenu::SetSelectionChanged(std::function<void(int index)> handler)
{
    QObject::disconnect(picked_);
    if (!handler)
        return;
    // triggered, not toggled: setting the choice from code raises nothing.
    picked_ = QObject::connect(&entries_, &QActionGroup::triggered, &entries_,
                               [this, handler = std::move(handler)](QAction* action) {
                                   handler(static_cast<int>(entries_.actions().indexOf(action)));
                               });
}

} // namespace korvane::platform
