#include "platform/qt/QtPageControls.h"

#include "platform/qt/QtOptionsMenu.h"
#include "platform/qt/QtStatusLabel.h"
#include "platform/qt/QtStatusLine.h"
#include "ui_MainPage.h"

#include <QActionGroup>
#include <QMenu>

namespace korvane::platform {

QtPageControls::QtPageControls(Ui::MainPage& markup)
    : options_(optionsMenu(markup))
    , sortOrder_(*markup.sortOrder)
    , periodicSearch_(periodicEntries(options_), markup.statusLine->label().notification(),
                      {QStringLiteral("Tắt tự tìm lại"), QStringLiteral("Tự tìm lại mỗi 1 phút"),
                       QStringLiteral("Tự tìm lại mỗi 5 phút"), QStringLiteral("Tự tìm lại mỗi 15 phút")})
    , keepNoHistory_(entry(options_, QStringLiteral("Không lưu lịch sử thiết bị"), true))
    , forgetSite_(entry(options_, QStringLiteral("Xoá lịch sử của mạng này…"), false))
    , note_(*markup.editNote)
    , siteName_(*markup.editSiteName)
{
}

QAction& QtPageControls::entry(QMenu& options, const QString& text, bool checkable)
{
    QAction* action = options.addAction(text);
    action->setCheckable(checkable);
    return *action;
}

// A menu rather than more controls in a row: the window keeps its height for
// the list on a screen of 360 pixels.
QMenu& QtPageControls::optionsMenu(Ui::MainPage& markup)
{
    auto* menu = new QtOptionsMenu(QString(), markup.btnOptions);
    menu->setObjectName(QString::fromLatin1(OptionsMenuName));
    menu->setAccessibleName(markup.btnOptions->accessibleName());
    markup.btnOptions->setMenu(menu);
    return *menu;
}

QActionGroup& QtPageControls::periodicEntries(QMenu& options)
{
    auto* periodic = new QtOptionsMenu(QStringLiteral("Tự tìm lại mỗi"), &options);
    options.addMenu(periodic);
    periodic->setObjectName(QString::fromLatin1(PeriodicSearchMenuName));
    auto* group = new QActionGroup(periodic);
    group->setExclusive(true);
    for (const QString& text : {QStringLiteral("Tắt"), QStringLiteral("1 phút"), QStringLiteral("5 phút"),
                                QStringLiteral("15 phút")}) {
        QAction* entry = periodic->addAction(text);
        entry->setCheckable(true);
        group->addAction(entry);
    }
    group->actions().front()->setChecked(true);
    options.addSeparator(); // the history's entries follow
    return *group;
}

} // namespace korvane::platform
