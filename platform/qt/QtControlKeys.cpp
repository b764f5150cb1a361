#include "platform/qt/QtControlKeys.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace korvane::platform {

QtControlKeys::~QtControlKeys()
{
    clear();
}

void QtControlKeys::clear()
{
    for (const QPointer<QShortcut>& shortcut : shortcuts_)
        delete shortcut.data();
    shortcuts_.clear();
    if (auto* button = qobject_cast<QAbstractButton*>(control_.data()))
        button->setShortcut({});
}

void QtControlKeys::set(QWidget& control, const ControlKeys& keys, std::function<void()> invoked)
{
    clear();
    control_ = &control;
    if (!ownToolTip_)
        ownToolTip_ = control.toolTip();

    QStringList named;
    const auto add = [&](const QString& portable) {
        const QKeySequence sequence(portable, QKeySequence::PortableText);
        if (sequence.isEmpty())
            return;
        named << sequence.toString(QKeySequence::NativeText);
        auto* shortcut = new QShortcut(sequence, &control);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &control, invoked);
        shortcuts_.emplace_back(shortcut);
    };
    for (const QString& accelerator : keys.Accelerators)
        add(accelerator);
    auto* button = qobject_cast<QAbstractButton*>(&control);
    if (button && !keys.AccessKey.isEmpty()) {
        const QKeySequence access(keys.AccessKey, QKeySequence::PortableText);
        button->setShortcut(access);
        named << access.toString(QKeySequence::NativeText);
    } else if (!keys.AccessKey.isEmpty()) {
        add(keys.AccessKey);
    }

    // Named where a pointer user looks: "What it does (F5, Ctrl+R, Alt+L)".
    const QString what = ownToolTip_->isEmpty() ? control.accessibleName() : *ownToolTip_;
    control.setToolTip(named.isEmpty() ? *ownToolTip_ : QStringLiteral("%1 (%2)").arg(what, named.join(QStringLiteral(", "))));
}

} // namespace korvane::platform
